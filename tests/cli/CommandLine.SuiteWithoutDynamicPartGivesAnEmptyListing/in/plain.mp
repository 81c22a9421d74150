$Suite
$TestCaseId NOT_DYNAMIC
$End_Suite
