$DynamicPart
$Begin_TestCase
$TestCaseId
$TestCaseId 
$LabelI
$LabelId
$VerdictId
$VerdictId F
$Cref
$Cref 
$Line
$Line [
$BehaviourLine
$End_BehaviourLine
$End_TestCase
$End_TestCase
$Begin_TestStep
$TestStepId (
$End_DynamicPart
$End_DynamicPart
