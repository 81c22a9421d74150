$DynamicPart
$Begin_TestStep
$TestCaseId !_TAG_