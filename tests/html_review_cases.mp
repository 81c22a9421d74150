$Suite
$SuiteId Review cases
$DynamicPart
$TestCases
$Begin_TestCase
$TestCaseId TC_NO_GROUP
$TestGroupRef
$TestPurpose
  A test without a group whose defaults reference names
  one default that is defined and one that is not.
$DefaultsRef DEF_Here(1), DEF_Missing
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] A ! X
$Comment inside the statement: a continuation row
$Cref
$VerdictId
$Comment after the statement: the row's comment
$Comment and its second line
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] B ? Y
$Cref
$VerdictId P
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$Begin_TestCase
$TestCaseId TC_BARE
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] C ! Z
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$Begin_TestCase
$TestCaseId TC_BROKEN
$BehaviourDescription
$BehaviourLine
$LabelId L_A
$Line [0] +TS_<i>Nowhereé
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId L_A
$Line [1] A ? Y
$Cref
$VerdictId PASSED
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] -> L_&Nowhere
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$End_TestCases
$Begin_Default
$DefaultId DEF_Here(n: INTEGER)
$BehaviourDescription
$BehaviourLine
$LabelId L1
$Line [0] ? OTHERWISE
$Cref
$VerdictId FAIL
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [0] -> L1
$End_BehaviourLine
$End_BehaviourDescription
$End_Default
$Begin_Default
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] ?TIMEOUT
$End_BehaviourLine
$End_BehaviourDescription
$End_Default
$Begin_Default
$DefaultId DEF_First
$DefaultId DEF_Second
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] ? OTHERWISE
$Cref
$VerdictId FAIL
$End_BehaviourLine
$End_BehaviourDescription
$End_Default
$End_DynamicPart
$End_Suite
