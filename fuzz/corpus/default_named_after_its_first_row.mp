$DynamicPart
$Begin_Default
$Line
$DefaultId D