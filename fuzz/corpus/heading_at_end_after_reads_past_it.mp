$DynamicPart
$Begin_TestCase$Line [99] deep
continuation of deep
$TestCaseId