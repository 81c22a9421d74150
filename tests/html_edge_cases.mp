$Suite
$SuiteId Edge <cases> & "quotes"
$DynamicPart
$Begin_TestCase
$BehaviourLine
$Line [0] before any heading
$Cref C_EARLY
$End_BehaviourLine
$TestCaseId
TC_EMPTY_ID
	second line
$TestGroupRef G/
$Cref STRAY_C
$VerdictId (INCONC)
$BehaviourLine
$LabelId L_VERY_LONG_LABEL
$Line [1] A ! B (x := 'FF'H) & [y < 2]
$Header LT_Between(p: INTEGER)
  continued after header
$Cref C_AFTER_HEADER
$Cref C_SECOND
$VerdictId P
$End_BehaviourLine
$BehaviourLine
$Line [-1] open statement
$End_TestCase
$Begin_TestCase
$TestCaseId TC_DUP
$TestGroupRef G/
left open from the test before
$BehaviourLine
$Line [ 2 ] ctrl: mid-CR, cp1252: €      Ÿ é ÿ
$VerdictId FAIL
$End_BehaviourLine
$End_TestCase
$Begin_TestStep
$TestStepId TC_DUP
$End_TestStep
$Begin_TestCase
$TestCaseId TC_DUP(n: INTEGER)
$BehaviourLine
$Line [0]
$End_BehaviourLine
$End_TestCase
$End_DynamicPart
