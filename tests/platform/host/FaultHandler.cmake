mollo_test(host_fault_tests
  SOURCES FaultHandlerTest.cpp
  LIBS orv_host
  LABELS cpu)
