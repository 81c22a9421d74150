$DynamicPart
$Begin_TestStep
$TestStepId TS_1(p:INTEGER)
continued heading
	loneCR
$BehaviourLine
$LabelId
$Line [1] PCO ? B
more text of B
$VerdictId PASS
$End_BehaviourLine
$End_TestStep
$End_DynamicPart