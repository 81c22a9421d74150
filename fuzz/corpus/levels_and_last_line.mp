$DynamicPart
$Begin_TestCase
$TestCaseId TC_A
$Line [99] deep
continuation of deep
$Cref C_X
$Line [1] next
$End_TestCase
$End_DynamicPart
$Begin_TestCase
$TestCaseId TC_OUTSIDE
$DynamicPart
$TestCaseId TC_LAST_NO_LF
heading continuation without a line break