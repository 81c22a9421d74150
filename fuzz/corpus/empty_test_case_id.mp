$DynamicPart
$Begin_TestCase
$TestCaseId
$End_TestCase
