@0x8d9fbe45754e247e;
# The equipment server's wire interface: one capability per server object,
# every member of its four interfaces as a method. Texts cross as UTF-8,
# command and answer bytes as bytes.
#
# The members are those of driver/common/quillsrv_members.h, named after
# them: "get" and "set" + the name for a value, "call" + the name for the
# others (a test holds this schema against that list).
#
# Every member that can change the object's outcome (the setters,
# callPCSetDefault and callSERun) answers with ERResult and ERDescription as
# they are right after it, `result` and `description`, and with `limitMs`,
# the longest one member of the object may now take (milliseconds): the
# client's deadline for a call is longer. A server object belongs to one
# connection, so the client knows the outcome without asking again.

$import "/capnp/c++.capnp".namespace("quillon::rpc");

struct SecretRange {
  # Bytes of a command or an answer the exchange log shows masked.
  offset @0 :Int32;
  count @1 :Int32;
}

interface QuillsrvLink {
  # What keeps a connection alive: the client pings while it has no call
  # under way, and the server ends a connection that stays silent too long
  # (freeing its object and closing its port). The answer is `limitMs` as
  # above.
  ping @0 () -> (limitMs :UInt32);
}

interface Quillsrv extends(QuillsrvLink) {
  # IKvLocalServer
  getLSRemoteMachineName @0 () -> (value :Text);
  setLSRemoteMachineName @1 (value :Text) -> (result :Int32, description :Text, limitMs :UInt32);
  getLSRemoteApplicationName @2 () -> (value :Text);
  setLSRemoteApplicationName @3 (value :Text)
      -> (result :Int32, description :Text, limitMs :UInt32);
  getLSRemoteDriverName @4 () -> (value :Text);
  setLSRemoteDriverName @5 (value :Text) -> (result :Int32, description :Text, limitMs :UInt32);
  getLSVersion @6 () -> (value :Text);
  getLSLogEnabled @7 () -> (value :Bool);
  setLSLogEnabled @8 (value :Bool) -> (result :Int32, description :Text, limitMs :UInt32);

  # IKvPortConnect
  getPCCommNumber @9 () -> (value :Int32);
  setPCCommNumber @10 (value :Int32) -> (result :Int32, description :Text, limitMs :UInt32);
  getPCBaudRate @11 () -> (value :Int32);
  setPCBaudRate @12 (value :Int32) -> (result :Int32, description :Text, limitMs :UInt32);
  getPCConnected @13 () -> (value :Bool);
  setPCConnected @14 (value :Bool) -> (result :Int32, description :Text, limitMs :UInt32);
  getPCProtocol @15 () -> (value :Int32);
  setPCProtocol @16 (value :Int32) -> (result :Int32, description :Text, limitMs :UInt32);
  getPCACKTimeout @17 () -> (value :Int32);
  setPCACKTimeout @18 (value :Int32) -> (result :Int32, description :Text, limitMs :UInt32);
  getPCENQCount @19 () -> (value :Int32);
  setPCENQCount @20 (value :Int32) -> (result :Int32, description :Text, limitMs :UInt32);
  getPCENQTimeout @21 () -> (value :Int32);
  setPCENQTimeout @22 (value :Int32) -> (result :Int32, description :Text, limitMs :UInt32);
  callPCSetDefault @23 () -> (result :Int32, description :Text, limitMs :UInt32);

  # IKvError
  getERResult @24 () -> (value :Int32);
  getERDescription @25 () -> (value :Text);

  # IKvExecutive
  callSERun @26 (command :Data, waitResponse :Bool, intProtocol :Int32,
                 commandSecrets :List(SecretRange), answerSecrets :List(SecretRange))
      -> (answer :Data, result :Int32, description :Text, limitMs :UInt32);
}
