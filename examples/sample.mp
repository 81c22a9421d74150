$Suite
$SuiteId INRES_Sample
$SuiteOverviewProforma
$SuiteExpositoryText
  Abstract test suite for a simple connection-oriented protocol
  (initiator/responder), written as a sample for kestrafon.
$End_SuiteExpositoryText
$TestCaseIndex
$TestCaseId TC_CONN_01
$TestCaseId TC_DATA_01
$TestCaseId TC_DISC_01
$End_TestCaseIndex
$TestStepIndex
$TestStepId TS_Connect
$TestStepId TS_Disconnect
$End_TestStepIndex
$End_SuiteOverviewProforma
$Declarations
$PCO_TypeDcls
$PCO_TypeDcl
$PCO_TypeId ISAP
$P_Role UT
$End_PCO_TypeDcl
$End_PCO_TypeDcls
$PCO_Dcls
$PCO_Dcl
$PCO_Id L
$PCO_TypeIdentifier ISAP
$Comment lower tester PCO
$End_PCO_Dcl
$PCO_Dcl
$PCO_Id U
$PCO_TypeIdentifier ISAP
$Comment upper tester PCO
$End_PCO_Dcl
$End_PCO_Dcls
$TimerDcls
$TimerDcl
$TimerId T_Resp
$Duration 5
$Unit s
$End_TimerDcl
$End_TimerDcls
$End_Declarations
$ConstraintsPart
$ASP_ConstraintDcl
$ConsId CR_ICONreq
$Line [0] ICONreq
$Cref not_a_behaviour_line
$VerdictId PASS
$End_ASP_ConstraintDcl
$End_ConstraintsPart
$DynamicPart
$TestCases
$TestGroup
$TestGroupId CONNECTION/
$Begin_TestCase
$TestCaseId TC_CONN_01
$TestGroupRef CONNECTION/
$TestPurpose
  Check that the IUT accepts a connection request and confirms it.
$DefaultsRef DEF_Other, DEF_Lost
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] U ! ICONreq
$Cref CR_ICONreq
$VerdictId
$Comment start the connection
$End_BehaviourLine
$BehaviourLine
$LabelId L_WAIT
$Line [1] START T_Resp
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [2] L ? CR
$Cref CR_CR_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [3] L ! CC
$Cref CC_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [4] U ? ICONconf
$Cref CR_ICONconf
$VerdictId PASS
$Comment connection confirmed in time
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [2] ?TIMEOUT T_Resp
$Cref
$VerdictId FAIL
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$Begin_TestCase
$TestCaseId TC_DATA_01(n: INTEGER)
$TestGroupRef DATA/
$TestPurpose
  Check that n data units are delivered in order.
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] +TS_Connect(L, U)
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId L_LOOP
$Line [1] U ! IDATreq
  (ISDU := 'CAFE'H,
   seq := n)
$Cref IDATreq_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [2] L ? DT [seq_ok(n)]
$Cref DT_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [3] L ! AK (n := n - 1)
$Cref AK_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [4] [n > 0] -> L_LOOP
$Cref
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [4] [n = 0]
$Cref
$VerdictId P
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [2] L ? OTHERWISE
$Cref
$VerdictId F
$End_BehaviourLine
$End_BehaviourDescription
$End_TestCase
$End_TestGroup
$End_TestCases
$TestStepLibrary
$Begin_TestStep
$TestStepId TS_Connect(lt: ISAP;
                       ut: ISAP)
$TestStepGroupRef STEPS/
$Objective
  Bring the connection up from the upper tester.
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] ut ! ICONreq
$Cref CR_ICONreq
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] lt ? CR
$Cref CR_CR_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [2] lt ! CC
$Cref CC_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [3] ut ? ICONconf
$Cref CR_ICONconf
$VerdictId (PASS)
$End_BehaviourLine
$End_BehaviourDescription
$End_TestStep
$Begin_TestStep
$TestStepId TS_Disconnect
$TestStepGroupRef STEPS/
$Objective
  Release the connection from the lower tester.
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] lt ! DR
$Cref DR_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] ut ? IDISind
$Cref IDISind_1
$VerdictId
$End_BehaviourLine
$Header LT_Retry(count: INTEGER)
$BehaviourLine
$LabelId L_RETRY
$Line [0] lt ! DR
$Cref DR_1
$VerdictId
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [1] [count > 0] -> L_RETRY
$Cref
$VerdictId I
$End_BehaviourLine
$End_BehaviourDescription
$End_TestStep
$End_TestStepLibrary
$DefaultLibrary
$Begin_TestStep
$TestStepId DEF_Other
$TestStepGroupRef DEFAULTS/
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] L ? OTHERWISE
$Cref
$VerdictId FAIL
$End_BehaviourLine
$BehaviourLine
$LabelId
$Line [0] ?TIMEOUT
$Cref
$VerdictId INCONC
$End_BehaviourLine
$End_BehaviourDescription
$End_TestStep
$End_DefaultLibrary
$Begin_Default
$DefaultId DEF_Lost
$Objective
  Give up when the connection is lost.
$BehaviourDescription
$BehaviourLine
$LabelId
$Line [0] L ? IDISind
$Cref
$VerdictId FAIL
$Comment the lower tester dropped the connection
$End_BehaviourLine
$End_BehaviourDescription
$End_Default
$End_DynamicPart
$End_Suite
