$DynamicPart
  $Begin_TestCase
    $TestCaseId TC_IND
    $TestGroupRef G/
    $BehaviourLine
      $LabelId L1
      $Line [0] PCO ! A
      $Cref C1
      $VerdictId
    $End_BehaviourLine
  $End_TestCase
$End_DynamicPart
