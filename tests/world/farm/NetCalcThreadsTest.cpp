// The farm's network thread on real sockets on 127.0.0.1: a listener's frames (in order, cut across
// reads, refused lengths closing only their connection, taken at once however long its pass waits), the 64
// accepted slots and the room a full listener makes, the idle limit, the address a listener binds, the
// peers a restricted listener takes, connecting to a host that is down, sends without a connection and
// PING failures.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/world/farm/FarmFixture.h"
#include "world/farm/NCNetThread.h"

namespace test {
namespace {

// A controller that only records what the local agent thread hands it.
class CRecordingController : public CNetCalcController {
 public:
  CRecordingController() { running_.store(true); }
  void HandleMessage(int32_t code, CThreadMessage& message) override {
    CNetCalcMessage m;
    const char* reason = nullptr;
    if (!DecodeNetCalcMessage(message, m, reason)) m.code = code;
    messages.push_back(m);
    connections.push_back(message.extra);
  }
  std::vector<CNetCalcMessage> messages;
  std::vector<uint32_t> connections;
};

class NetThreads : public FarmFixture {
 protected:
  void SetUp() override {
    FarmFixture::SetUp();
    recorder_ = &Use(std::make_unique<CRecordingController>());
  }
  void TearDown() override {
    threads_.clear();
    FarmFixture::TearDown();
  }
  CNCNetThread& Thread(int32_t computer, const char* host) {
    threads_.push_back(std::make_unique<CNCNetThread>(computer, host));
    threads_.back()->Start();
    return *threads_.back();
  }
  // A started listener on an ephemeral port.
  CNCNetThread& Listener(int32_t& port) {
    CNCNetThread& listener = Thread(0, nullptr);
    listener.PostListen(0);
    EXPECT_TRUE(PumpUntil([&] { return listener.GetListeningPort() != 0; }, 2000));
    port = listener.GetListeningPort();
    return listener;
  }
  bool Received(size_t count, int ms = 2000) {
    return PumpUntil([&] { return recorder_->messages.size() >= count; }, ms);
  }

  CRecordingController* recorder_ = nullptr;
  std::vector<std::unique_ptr<CNCNetThread>> threads_;
};

TEST_F(NetThreads, FramesOfOneReadArriveInOrderAndACutFrameArrivesOnce) {
  int32_t port = 0;
  Listener(port);
  const int client = Keep(ConnectLoopback(port));
  ASSERT_GE(client, 0);
  std::vector<uint8_t> both;
  AppendNetCalcFrame(MakeFinishedMessage(1, 76, 0), both);
  AppendNetCalcFrame(MakeFinishedMessage(1, 78, 4), both);
  ASSERT_TRUE(SendAll(client, both));
  ASSERT_TRUE(Received(2));
  std::vector<uint8_t> cut;
  AppendNetCalcFrame(MakeFinishedMessage(1, 77, 9), cut);
  ASSERT_TRUE(SendAll(client, std::vector<uint8_t>(cut.begin(), cut.begin() + 6)));
  PumpFor(60);  // the first part is read on its own
  EXPECT_EQ(recorder_->messages.size(), 2u);
  ASSERT_TRUE(SendAll(client, std::vector<uint8_t>(cut.begin() + 6, cut.end())));
  ASSERT_TRUE(Received(3));
  PumpFor(30);
  ASSERT_EQ(recorder_->messages.size(), 3u);
  EXPECT_EQ(recorder_->messages[0].finishedCode, 76);
  EXPECT_EQ(recorder_->messages[1].finishedCode, 78);
  EXPECT_EQ(recorder_->messages[1].task, 4);
  EXPECT_EQ(recorder_->messages[2].finishedCode, 77);
  EXPECT_EQ(recorder_->messages[2].task, 9);
  // Each carries its connection, the same for all three.
  EXPECT_NE(recorder_->connections[0], 0u);
  EXPECT_EQ(recorder_->connections[2], recorder_->connections[0]);
}

TEST_F(NetThreads, AListenerWaitingLongTakesAConnectionAndItsFrameAtOnce) {
  // The pass waits 10 s when nothing happens; a connection and a frame end the wait.
  GetNetCalcSettings().netThreadWaitMs = 10000;
  int32_t port = 0;
  CNCNetThread& listener = Listener(port);
  const auto start = std::chrono::steady_clock::now();
  const int client = Keep(ConnectLoopback(port));
  ASSERT_GE(client, 0);
  ASSERT_TRUE(WaitUntil([&] { return listener.GetAcceptedCount() == 1; }, 9000));
  ASSERT_TRUE(PutFrame(client, MakeFinishedMessage(1, 78, 3)));
  ASSERT_TRUE(Received(1, 9000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(recorder_->messages[0].task, 3);
}

TEST_F(NetThreads, ARefusedFrameClosesThatConnectionOnly) {
  int32_t port = 0;
  Listener(port);
  struct Case {
    std::vector<uint8_t> bytes;
    const char* what;
  };
  std::vector<uint8_t> oversized = {0x58, 0x02, 0, 0};  // n = 600
  oversized.resize(oversized.size() + 600, 0);
  std::vector<uint8_t> unterminated = {9, 0, 0, 0, 76, 0, 0, 0, 'd', 'e', 'm', 'o', 'x'};
  std::vector<uint8_t> inner;
  AppendNetCalcFrame(MakeCatchIdMessage("x", 1), inner);
  inner[4] = NET_CONNECT;  // a thread's own code from outside
  inner.resize(4 + 8);
  inner[0] = 8;
  const Case cases[] = {{oversized, "length 600"},
                        {unterminated, "scene name without zero"},
                        {inner, "NET_CONNECT over the network"}};
  const int good = Keep(ConnectLoopback(port));
  for (const Case& c : cases) {
    const int bad = Keep(ConnectLoopback(port));
    ASSERT_GE(bad, 0);
    ASSERT_TRUE(SendAll(bad, c.bytes));
    CFrameReader reader(bad);
    EXPECT_TRUE(reader.ClosedWithin(2000, [] { GetLocalAgentThread()->Pump(); })) << c.what;
  }
  EXPECT_TRUE(LoggedPart("frame length out of range"));
  EXPECT_TRUE(LoggedPart("may not come over the network"));
  // Each closed connection is reported lost with its peer's address; the good one still delivers.
  ASSERT_TRUE(PutFrame(good, MakeFinishedMessage(1, 76, 0)));
  ASSERT_TRUE(Received(4));
  int lost = 0, finished = 0;
  for (const CNetCalcMessage& m : recorder_->messages) {
    if (m.code == NET_LOST) {
      ++lost;
      EXPECT_EQ(FormatIPv4(m.address), "127.0.0.1");
    }
    if (m.code == NC2_FINISHED) ++finished;
  }
  EXPECT_EQ(lost, 3);
  EXPECT_EQ(finished, 1);
}

// A peer that sends faster than the main thread handles never makes the listener wait: once the local
// agent's ring is mostly full its connection is closed, and room is left for the other threads' replies.
TEST_F(NetThreads, AFloodingPeerIsClosedWithoutTheListenerWaiting) {
  int32_t port = 0;
  CNCNetThread& listener = Listener(port);
  const int client = Keep(ConnectLoopback(port));
  ASSERT_GE(client, 0);
  ASSERT_TRUE(WaitUntil([&] { return listener.GetAcceptedCount() == 1; }, 2000));
  std::vector<uint8_t> burst;
  for (int i = 0; i < 600; ++i) AppendNetCalcFrame(MakeFinishedMessage(1, 78, i), burst);
  ASSERT_TRUE(SendAll(client, burst));
  // Nothing is pumped meanwhile: the listener closes the connection on its own.
  EXPECT_TRUE(WaitUntil([&] { return listener.GetAcceptedCount() == 0; }, 3000));
  PumpFor(30);
  EXPECT_TRUE(LoggedPart("come faster than they are handled"));
  EXPECT_LT(recorder_->messages.size(), 400u);
  EXPECT_GT(recorder_->messages.size(), 300u);
}

// All 64 slots taken: a new connection takes the slot of the one idle longest that no computer is bound
// to (the others keep working), so that idle connections never lock out the computer a listener serves;
// only when every slot is bound is the newcomer refused.
TEST_F(NetThreads, AFullListenerMakesRoomByClosingTheLongestIdleUnboundConnection) {
  int32_t port = 0;
  CNCNetThread& listener = Listener(port);
  std::vector<int> clients;
  for (int i = 0; i < CNCNetThread::MAX_SOCKETS; ++i) {
    clients.push_back(Keep(ConnectLoopback(port)));
    ASSERT_GE(clients.back(), 0);
    ASSERT_TRUE(WaitUntil([&] { return listener.GetAcceptedCount() == i + 1; }, 2000)) << i;
  }
  // Every client but the first sends a frame: the first is the one idle longest.
  for (int i = 1; i < CNCNetThread::MAX_SOCKETS; ++i)
    ASSERT_TRUE(PutFrame(clients[static_cast<size_t>(i)], MakeFinishedMessage(1, 78, i)));
  ASSERT_TRUE(Received(CNCNetThread::MAX_SOCKETS - 1));
  const int extra = Keep(ConnectLoopback(port));
  ASSERT_GE(extra, 0);
  CFrameReader first(clients[0]);
  EXPECT_TRUE(first.ClosedWithin(2000, [] { GetLocalAgentThread()->Pump(); }));
  EXPECT_TRUE(LoggedWithin("NET: Too many accepted connections. Increase MAX_SOCKETS.", 2000));
  EXPECT_TRUE(LoggedPart("idle longest and bound to no computer, makes room"));
  ASSERT_TRUE(PutFrame(extra, MakeFinishedMessage(1, 78, 100)));
  for (int i = 1; i < CNCNetThread::MAX_SOCKETS; ++i)
    ASSERT_TRUE(PutFrame(clients[static_cast<size_t>(i)], MakeFinishedMessage(1, 78, 200 + i)));
  ASSERT_TRUE(PumpUntil(
      [&] {
        size_t answers = 0;
        for (const CNetCalcMessage& m : recorder_->messages)
          answers += m.code == NC2_FINISHED && m.task >= 100;
        return answers == static_cast<size_t>(CNCNetThread::MAX_SOCKETS);
      },
      3000));
  EXPECT_EQ(listener.GetAcceptedCount(), CNCNetThread::MAX_SOCKETS);

  // Every slot bound to a computer: the next connection is refused, and the bound ones stay.
  std::vector<uint32_t> serials;
  for (size_t i = 0; i < recorder_->messages.size(); ++i) {
    if (recorder_->messages[i].task >= 100) serials.push_back(recorder_->connections[i]);
  }
  ASSERT_EQ(serials.size(), static_cast<size_t>(CNCNetThread::MAX_SOCKETS));
  for (size_t i = 0; i < serials.size(); ++i)
    listener.BindConnection(serials[i], static_cast<int32_t>(i) + 1);
  const int refused = Keep(ConnectLoopback(port));
  ASSERT_GE(refused, 0);
  CFrameReader reader(refused);
  EXPECT_TRUE(reader.ClosedWithin(2000, [] { GetLocalAgentThread()->Pump(); }));
  EXPECT_EQ(listener.GetAcceptedCount(), CNCNetThread::MAX_SOCKETS);
  uint32_t peer = 0;
  for (uint32_t serial : serials) EXPECT_TRUE(listener.GetConnectionPeer(serial, peer));
}

// A connection that sends nothing for the idle limit is closed; one that keeps sending stays.
TEST_F(NetThreads, AConnectionThatSendsNothingForTheIdleLimitIsClosed) {
  GetNetCalcSettings().idleConnectionSeconds = 0.3;
  int32_t port = 0;
  CNCNetThread& listener = Listener(port);
  const int silent = Keep(ConnectLoopback(port));
  const int talking = Keep(ConnectLoopback(port));
  ASSERT_TRUE(WaitUntil([&] { return listener.GetAcceptedCount() == 2; }, 2000));
  CFrameReader reader(silent);
  int32_t sent = 0;
  EXPECT_TRUE(reader.ClosedWithin(3000, [&] {
    PutFrame(talking, MakeFinishedMessage(1, 78, sent++));
    GetLocalAgentThread()->Pump();
  }));
  EXPECT_TRUE(
      LoggedWithin("NET: NC_net listen: connection from 127.0.0.1 closed: nothing received for", 2000));
  EXPECT_EQ(listener.GetAcceptedCount(), 1);
  ASSERT_TRUE(PutFrame(talking, MakeFinishedMessage(1, 78, 1000)));
  EXPECT_TRUE(PumpUntil(
      [&] { return !recorder_->messages.empty() && recorder_->messages.back().task == 1000; }, 2000));
}

// A listener bound to one address takes connections there only.
TEST_F(NetThreads, AListenerTakesConnectionsOnItsOwnAddressOnly) {
  in_addr other{};
  inet_pton(AF_INET, "127.0.0.2", &other);
  CNCNetThread& listener = *threads_.emplace_back(std::make_unique<CNCNetThread>(0, nullptr));
  listener.SetListenAddress(other.s_addr);
  listener.Start();
  listener.PostListen(0);
  ASSERT_TRUE(PumpUntil([&] { return listener.GetListeningPort() != 0; }, 2000));
  EXPECT_LT(ConnectLoopback(listener.GetListeningPort()), 0);  // 127.0.0.1
  const int fd = Keep(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(listener.GetListeningPort()));
  to.sin_addr = other;
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  EXPECT_TRUE(WaitUntil([&] { return listener.GetAcceptedCount() == 1; }, 2000));
}

TEST_F(NetThreads, ARestrictedListenerClosesConnectionsFromOtherAddresses) {
  CNCNetThread& listener = *threads_.emplace_back(std::make_unique<CNCNetThread>(0, nullptr));
  in_addr other{};
  inet_pton(AF_INET, "127.0.0.2", &other);
  listener.RestrictPeers({other.s_addr});
  listener.Start();
  listener.PostListen(0);
  ASSERT_TRUE(PumpUntil([&] { return listener.GetListeningPort() != 0; }, 2000));
  const int client = Keep(ConnectLoopback(listener.GetListeningPort()));
  ASSERT_TRUE(PutFrame(client, MakeFinishedMessage(1, 87, 0)));
  CFrameReader reader(client);
  EXPECT_TRUE(reader.ClosedWithin(2000, [] { GetLocalAgentThread()->Pump(); }));
  EXPECT_TRUE(LoggedWithin("NET: Connection from 127.0.0.1 refused: not an agent of the list", 2000));
  PumpFor(30);
  EXPECT_TRUE(recorder_->messages.empty());
}

TEST_F(NetThreads, AHostThatIsDownReportsConnectedZeroAndSendsReportSentZero) {
  CNCNetThread& thread = Thread(3, "127.0.0.1");
  thread.PostConnect(FreePort());
  ASSERT_TRUE(Received(1));
  EXPECT_EQ(recorder_->messages[0].code, NET_CONNECTED);
  EXPECT_EQ(recorder_->messages[0].value, 0);
  EXPECT_EQ(recorder_->messages[0].computer, 3);
  EXPECT_TRUE(LoggedWithin("NET: connect() failed: Computer 127.0.0.1 is down or not responding", 2000));
  EXPECT_TRUE(thread.PostSend(MakeFinishedMessage(3, 76, 0)));
  ASSERT_TRUE(Received(2));
  EXPECT_EQ(recorder_->messages[1].code, NET_SENT);
  EXPECT_EQ(recorder_->messages[1].value, 0);
  EXPECT_EQ(recorder_->messages[1].computer, 3);
  CNCNetThread& unknown = Thread(4, "no-such-host.invalid");
  unknown.PostConnect(FreePort());
  ASSERT_TRUE(Received(3));
  EXPECT_EQ(recorder_->messages[2].value, 0);
  EXPECT_TRUE(LoggedWithin("NET: Cannot resolve address [no-such-host.invalid]", 2000));
  // A message of 504 bytes or more is not sent at all.
  CThreadMessage big(LOAD_SCENE);
  big.AddRaw(std::string(500, 'a').data(), 500);
  EXPECT_FALSE(thread.PostSend(big));
}

TEST_F(NetThreads, AnActiveConnectionPingsAndTenFailedPingsCloseIt) {
  int32_t port = 0;
  const int server = Keep(ListenLoopback(port));
  CNCNetThread& thread = Thread(2, "127.0.0.1");
  thread.PostConnect(port);
  ASSERT_TRUE(Received(1));
  ASSERT_EQ(recorder_->messages[0].value, 1);
  const int accepted = AcceptWithin(server, 2000);
  ASSERT_GE(accepted, 0);
  thread.Activate();
  CFrameReader reader(accepted);
  CNetCalcMessage ping;
  ASSERT_TRUE(reader.Next(ping, 2000));
  EXPECT_EQ(ping.code, PING);
  EXPECT_FALSE(ping.agentPing);  // the recording controller is no agent: the 8-byte PING
  EXPECT_EQ(thread.GetState(), CNCNetThread::STATE_ACTIVE);
  // The peer goes away: the sends fail, and the tenth failure in a row closes the connection.
  close(accepted);
  EXPECT_TRUE(PumpUntil([&] { return thread.GetState() == CNCNetThread::STATE_CLOSED; }, 3000));
  EXPECT_EQ(thread.GetConnectionCloses(), 1);
  EXPECT_TRUE(LoggedPart("send() failed"));
}

}  // namespace
}  // namespace test
