$Suite
$SuiteId Split cases
$DynamicPart
$TestCases
$Begin_TestCase
$BehaviourLine
$LabelId
$Line [0] +ST_Connect
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] -> L_Nowhere
$End_BehaviourLine
$TestCaseId TC_ONE
$TestGroupRef CALLS/SETUP/
$TestPurpose
  Attaches a test step of another group, names a default of a third.
$DefaultsRef DEF_Guard
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] +ST_Connect
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] A ! X
$Cref
$VerdictId PASS
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$Begin_TestCase
$TestCaseId TC_TWO
$TestGroupRef CALLS/CLEAR/
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] +LT_Local
$Cref
$VerdictId
$End_BehaviourLine
$Header LT_Local
$BehaviourLine
$LabelId L_Back
$Line [0] B ? Y
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] +ST_Missing
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] -> L_Back
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$Begin_TestCase
$TestCaseId TC_THREE
$TestGroupRef CALLS/SETUP/
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] +ST_Connect
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] C ! Z
$Cref
$VerdictId FAIL
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] -> L_Nowhere
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$Begin_TestCase
$TestCaseId TC_LOOSE
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] D ! W
$Cref
$VerdictId INCONC
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$End_TestCases
$TestStepLibrary
$Begin_TestStep
$TestStepId ST_Connect
$TestStepGroupRef LINK/
$Objective
  Brings the link up.
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] E ! CONNECT
$Cref
$VerdictId
$End_BehaviourLine
$End_BehaviourDescription
$End_TestStep
$End_TestStepLibrary
$Begin_Default
$DefaultId DEF_Guard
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
