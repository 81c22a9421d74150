$DynamicPart
$Begin_TestCase
$TestCaseId TC_001
$TestGroupRef G1/
$BehaviourLine
$LabelId L1
$Line [0] PCO1 ! CONNECTreq
$Cref C_Conn
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] PCO1 ? CONNECTconf
$Cref
$VerdictId PASS
$End_BehaviourLine
$End_TestCase
$End_DynamicPart
