// The farm's messages byte by byte, the checks of a message from outside, the frame splitter (frames
// together in one read, cut across reads, bad lengths) and the agent list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "world/farm/NetCalcProtocol.h"

namespace test {
namespace {

// Starts from an empty vector because AppendNetCalcFrame appends, so the result holds exactly one
// frame: a four-byte length, then the message. The length doesn't count its own four bytes.
std::vector<uint8_t> Frame(const CThreadMessage& m) {
  std::vector<uint8_t> out;
  AppendNetCalcFrame(m, out);
  return out;
}

// Spells out the bytes by shifting, lowest first, so the expected values don't depend on the byte
// order of the machine running the tests. Le(504) gives F8 01 00 00, and Le(-1) gives four FF
// bytes.
std::vector<uint8_t> Le(int32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

TEST(NetCalcProtocol, CatchIdOfANineCharacterHostForIndexTwoIsTwentyTwoBytes) {
  const std::vector<uint8_t> frame = Frame(MakeCatchIdMessage("servernam", 2));
  // The leading 0x12 is 18: four bytes of code (0x57, which is 87), nine characters, the closing
  // zero and four bytes of index. With the length field that makes 22 bytes.
  const std::vector<uint8_t> expected = {0x12, 0,   0,   0,   0x57, 0,   0, 0, 's', 'e', 'r',
                                         'v',  'e', 'r', 'n', 'a',  'm', 0, 2, 0,   0,   0};
  EXPECT_EQ(frame, expected);
}

TEST(NetCalcProtocol, LengthsOfFinishedAndPingFromEitherSide) {
  // A message's length counts its code but not the frame's length field. Finished is four 32-bit
  // values, so 16.
  EXPECT_EQ(MakeFinishedMessage(3, 78, 9).length, 16);
  EXPECT_EQ(MakePingMessage(0).length, 8);
  // An agent's ping shares its code with the server's 8-byte ping and adds a float and a priority,
  // so only the length of 16 tells the two apart.
  EXPECT_EQ(MakeAgentPingMessage(2, 0.5f, 20).length, 16);
  const std::vector<uint8_t> finished = Frame(MakeFinishedMessage(3, 78, 9));
  std::vector<uint8_t> expected = Le(16);
  // The order on the wire is the message's own code 79, the computer, the code of the finished
  // command (78, a tile task) and the task.
  for (int32_t v : {79, 3, 78, 9}) {
    const std::vector<uint8_t> b = Le(v);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(finished, expected);
}

TEST(NetCalcProtocol, DecodingGivesBackWhatWasBuilt) {
  // One message object takes all the decodes below, so a field checked after a later decode must
  // have been overwritten: computer goes from 2 to 7, and text from "host" to "demo".
  CNetCalcMessage m;
  const char* reason = nullptr;
  ASSERT_TRUE(DecodeNetCalcMessage(MakeTileTaskMessage(4, 12, 63), m, reason));
  EXPECT_EQ(m.code, TILE_TASK);
  EXPECT_EQ(m.task, 4);
  EXPECT_EQ(m.tileX, 12);
  EXPECT_EQ(m.tileZ, 63);
  ASSERT_TRUE(DecodeNetCalcMessage(MakeAgentPingMessage(2, 0.25f, -5), m, reason));
  EXPECT_TRUE(m.agentPing);
  EXPECT_EQ(m.computer, 2);
  // Exact comparison is fine here, since 0.25 has an exact float representation and travels as its
  // raw bytes.
  EXPECT_EQ(m.progress, 0.25f);
  EXPECT_EQ(m.priorityClass, -5);
  ASSERT_TRUE(DecodeNetCalcMessage(MakeCatchIdMessage("host", 7), m, reason));
  EXPECT_EQ(m.text, "host");
  EXPECT_EQ(m.computer, 7);
  ASSERT_TRUE(DecodeNetCalcMessage(MakeLoadSceneMessage("demo"), m, reason));
  EXPECT_EQ(m.text, "demo");
}

TEST(NetCalcProtocol, ATilePartTaskCarriesItsRowsInTwentyFourBytesOverTheNetwork) {
  const CThreadMessage part = MakeTilePartTaskMessage(5, 24, 25, 32, 16);
  std::vector<uint8_t> expected = Le(24);
  // Six values of four bytes give the 24: code, task, tile x, tile z, first row, row count. The
  // five arguments all differ, so two swapped fields would show up.
  for (int32_t v : {89, 5, 24, 25, 32, 16}) {
    const std::vector<uint8_t> b = Le(v);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(Frame(part), expected);
  CNetCalcMessage m;
  const char* reason = nullptr;
  ASSERT_TRUE(DecodeNetCalcMessage(part, m, reason));
  EXPECT_EQ(m.code, TILE_PART_TASK);
  EXPECT_EQ(m.task, 5);
  EXPECT_EQ(m.tileX, 24);
  EXPECT_EQ(m.tileZ, 25);
  EXPECT_EQ(m.firstRow, 32);
  EXPECT_EQ(m.rowCount, 16);
  EXPECT_TRUE(IsNetCalcWireCode(TILE_PART_TASK));
  // Code 90 is refused although 91, NC2_FAILED, is accepted further down. The wire codes therefore
  // have a gap, and a plain check between lowest and highest would let 90 through.
  EXPECT_FALSE(IsNetCalcWireCode(TILE_PART_TASK + 1));
  EXPECT_STREQ(NetCalcCodeName(TILE_PART_TASK), "TILE_PART_TASK");
}

// Every code's payload must have exactly its size; texts must end inside the frame.
TEST(NetCalcProtocol, MessagesWhosePayloadDoesNotFitTheirCodeAreRefused) {
  // Raw bytes instead of a CThreadMessage, because the Make functions build complete messages and
  // couldn't produce these cut or overlong ones.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* what;
  };
  // Writes the values as little-endian integers, then the tail unchanged. No terminator is added:
  // a tail of "demo" gives four bytes, so cases that need a zero inside pass a std::string with an
  // explicit length.
  const auto bytes = [](std::initializer_list<int32_t> values, const std::string& tail = "") {
    std::vector<uint8_t> out;
    for (int32_t v : values) {
      const std::vector<uint8_t> b = Le(v);
      out.insert(out.end(), b.begin(), b.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  // Most rows miss their code's size by one value in either direction. The 12-byte ping lies
  // between the two valid sizes, 8 and 16. The 300-character name makes a message of 305 bytes,
  // well within the frame limit, so it has to be refused for the name's own length.
  const Case cases[] = {
      {bytes({77, 1}), "object task without its id"},
      {bytes({77, 1, 2, 3}), "object task with a value too many"},
      {bytes({78, 1, 2}), "tile task without z"},
      {bytes({89, 1, 2, 3, 0}), "tile part task without its row count"},
      {bytes({89, 1, 2, 3, 0, 16, 0}), "tile part task with a value too many"},
      {bytes({79, 1, 76}), "finished without its task"},
      {bytes({86, 1, 2}), "ping of 12 bytes"},
      {bytes({88, 0}), "reset with a payload"},
      {bytes({76}, "demo"), "scene name without its zero"},
      {bytes({76}, std::string("demo\0x", 6)), "bytes after the scene name"},
      {bytes({87}, std::string("host\0", 5)), "catch id without its index"},
      {bytes({87}, "hostname1234"), "catch id without a zero"},
      {bytes({76}, std::string(300, 'a') + std::string(1, '\0')), "scene name of 300 characters"},
      {bytes({55}), "unknown code"},
      {bytes({}, "ab"), "shorter than a code"},
  };
  for (const Case& c : cases) {
    // Message and reason are new for each case, so a reason left by an earlier refusal can't
    // satisfy the check below.
    CNetCalcMessage m;
    const char* reason = nullptr;
    EXPECT_FALSE(DecodeNetCalcMessage(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), m, reason))
        << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
  }
}

// NC2_FAILED tells a command that could not be done as NC2_FINISHED tells one that was: 16 bytes.
TEST(NetCalcProtocol, AFailureAnswerHasTheLayoutOfAFinishedOne) {
  std::vector<uint8_t> expected = Le(16);
  // Same order as a finished message, with 91 in front: computer 3, the command that failed (89, a
  // tile part task), then task 7.
  for (int32_t v : {91, 3, 89, 7}) {
    const std::vector<uint8_t> b = Le(v);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(Frame(MakeFailedMessage(3, TILE_PART_TASK, 7)), expected);
  CNetCalcMessage m;
  const char* reason = nullptr;
  ASSERT_TRUE(DecodeNetCalcMessage(MakeFailedMessage(3, TILE_PART_TASK, 7), m, reason));
  EXPECT_EQ(m.code, NC2_FAILED);
  EXPECT_EQ(m.computer, 3);
  // The decoder puts the failed command's code into finishedCode, the field a finished message
  // uses too, so a reader must look at code first to know which answer it has.
  EXPECT_EQ(m.finishedCode, TILE_PART_TASK);
  EXPECT_EQ(m.task, 7);
  EXPECT_TRUE(IsNetCalcWireCode(NC2_FAILED));
  EXPECT_FALSE(IsNetCalcWireCode(TILE_PAGE_READY));
  EXPECT_STREQ(NetCalcCodeName(NC2_FAILED), "NC2_FAILED");
}

// Every index and range a message carries lies in the protocol's bounds, compared without overflow.
TEST(NetCalcProtocol, IndexesAndRangesOutsideTheProtocolsBoundsAreRefused) {
  // These messages come from the Make functions, so their sizes are right and only a value can
  // cause the refusal. The Make functions build out-of-range values without complaint; the decoder
  // is what rejects them.
  struct Case {
    CThreadMessage message;
    bool taken;
    const char* what;
  };
  // Limits are tested on both sides: tile 63 passes and 64 doesn't. Computer 0 may send a finished
  // message but can't be handed out by a catch id. For rows, 2147483600 + 1000 would wrap to a
  // negative 32-bit sum and look small, so the end of the range can't be checked by simply adding
  // the two.
  const Case cases[] = {
      {MakeCatchIdMessage("host", 1), true, "agent index 1"},
      {MakeCatchIdMessage("host", kNetCalcMaxAgents), true, "the largest agent index"},
      {MakeCatchIdMessage("host", 0), false, "agent index 0 (the server's own)"},
      {MakeCatchIdMessage("host", kNetCalcMaxAgents + 1), false, "agent index beyond the largest"},
      {MakeCatchIdMessage("host", 2147483647), false, "agent index INT_MAX"},
      {MakeCatchIdMessage("host", -1), false, "negative agent index"},
      {MakeFinishedMessage(0, TILE_TASK, 0), true, "finished by computer 0"},
      {MakeFinishedMessage(-1, TILE_TASK, 0), false, "finished by a negative computer"},
      {MakeFinishedMessage(kNetCalcMaxAgents + 1, TILE_TASK, 0), false, "finished by a computer beyond"},
      {MakeFinishedMessage(1, TILE_TASK, -1), false, "finished with a negative task"},
      {MakeFailedMessage(2147483647, TILE_TASK, 0), false, "failed by computer INT_MAX"},
      {MakePingMessage(kNetCalcMaxAgents + 1), false, "server PING of a computer beyond"},
      {MakeAgentPingMessage(-5, 0.5f, 0), false, "agent PING of a negative computer"},
      {MakeTileTaskMessage(0, 63, 63), true, "the last tile"},
      {MakeTileTaskMessage(0, 64, 0), false, "tile x 64"},
      {MakeTileTaskMessage(0, 0, -1), false, "tile z -1"},
      {MakeTileTaskMessage(-1, 0, 0), false, "negative task"},
      {MakeObjectTaskMessage(-7, 3), false, "object task with a negative task"},
      {MakeTilePartTaskMessage(0, 1, 2, 0, kNetCalcMaxPageSide), true, "rows of the largest page"},
      {MakeTilePartTaskMessage(0, 1, 2, kNetCalcMaxPageSide - 1, 1), true, "the largest page's last row"},
      {MakeTilePartTaskMessage(0, 1, 2, 2147483600, 1000), false, "first row near INT_MAX"},
      {MakeTilePartTaskMessage(0, 1, 2, 16, 2147483647), false, "row count INT_MAX"},
      {MakeTilePartTaskMessage(0, 1, 2, 1, kNetCalcMaxPageSide), false, "rows past the largest page"},
      {MakeTilePartTaskMessage(0, 1, 2, -16, 16), false, "negative first row"},
      {MakeTilePartTaskMessage(0, 1, 2, 0, 0), false, "no rows"},
      {MakeTilePartTaskMessage(0, 64, 2, 0, 16), false, "part of a tile off the grid"},
  };
  for (const Case& c : cases) {
    CNetCalcMessage m;
    const char* reason = nullptr;
    EXPECT_EQ(DecodeNetCalcMessage(c.message, m, reason), c.taken) << c.what;
    // The reason is only checked for refused messages; nothing is required of it when a message is
    // taken.
    if (!c.taken) EXPECT_NE(reason, nullptr) << c.what;
  }
}

TEST(NetCalcProtocol, TwoFramesInOneReadArriveInOrderAndACutFrameArrivesOnce) {
  // The finished frame takes 20 bytes and the catch id for "abc" 16, so the stream has 36. Pieces
  // of 20 cut exactly between the frames, while pieces of 1 and 3 cut through the length field
  // itself.
  std::vector<uint8_t> stream = Frame(MakeFinishedMessage(1, 76, 0));
  const std::vector<uint8_t> second = Frame(MakeCatchIdMessage("abc", 5));
  stream.insert(stream.end(), second.begin(), second.end());
  // Whole, in two pieces at every cut, and byte by byte: always the same two messages, in order.
  for (size_t piece : {stream.size(), size_t{1}, size_t{3}, size_t{7}, size_t{20}}) {
    // One splitter lives through all the pieces of a round, since it has to keep the unfinished
    // part of a frame from one Feed to the next.
    CNetCalcFrameSplitter splitter;
    std::vector<int32_t> codes;
    const char* reason = nullptr;
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece may be shorter: with pieces of 7, the sixth starts at 35 and holds one
      // byte.
      const size_t n = std::min(piece, stream.size() - at);
      ASSERT_TRUE(splitter.Feed(
          stream.data() + at, n,
          [&](const uint8_t* bytes, int32_t length) {
            CNetCalcMessage m;
            const char* why = nullptr;
            EXPECT_TRUE(DecodeNetCalcMessage(bytes, length, m, why)) << why;
            codes.push_back(m.code);
            return true;
          },
          reason));
    }
    // Comparing the whole list catches a lost frame, a repeated one and a wrong order alike.
    EXPECT_EQ(codes, (std::vector<int32_t>{NC2_FINISHED, CATCH_ID})) << piece;
    EXPECT_EQ(splitter.Pending(), 0u);
  }
}

TEST(NetCalcProtocol, ALengthOutOfRangeStopsTheSplitterForGood) {
  // A frame must hold at least its four-byte code, so 0 and 3 are too short; 504 is the first
  // length too long.
  for (int32_t n : {0, 3, 504, 65536, -1}) {
    // A valid ping goes first, to show that frames ahead of the bad length are still delivered
    // although Feed returns false.
    std::vector<uint8_t> stream = Frame(MakePingMessage(1));
    const std::vector<uint8_t> bad = Le(n);
    stream.insert(stream.end(), bad.begin(), bad.end());
    // Eight more bytes follow the bad length, enough to fill a frame of 0 or 3 bytes, so the
    // refusal can't be mistaken for waiting for more data.
    stream.resize(stream.size() + 8, 0);
    CNetCalcFrameSplitter splitter;
    int delivered = 0;
    const char* reason = nullptr;
    EXPECT_FALSE(splitter.Feed(
        stream.data(), stream.size(), [&](const uint8_t*, int32_t) { return ++delivered, true; }, reason))
        << n;
    EXPECT_EQ(delivered, 1) << n;
    EXPECT_TRUE(splitter.Failed());
    // Even a correct frame is refused now. After a bad length nobody can tell where the next frame
    // begins, so the failure sticks to the splitter and the count stays at 1.
    const std::vector<uint8_t> good = Frame(MakePingMessage(1));
    EXPECT_FALSE(splitter.Feed(
        good.data(), good.size(), [&](const uint8_t*, int32_t) { return ++delivered, true; }, reason));
    EXPECT_EQ(delivered, 1);
  }
  // The largest accepted frame, 503 bytes, passes whole.
  std::vector<uint8_t> big = Le(503);
  // The payload is all zeros because the splitter judges only the length; checking the content is
  // left to DecodeNetCalcMessage.
  big.resize(4 + 503, 0);
  CNetCalcFrameSplitter splitter;
  int32_t length = 0;
  const char* reason = nullptr;
  EXPECT_TRUE(splitter.Feed(
      big.data(), big.size(), [&](const uint8_t*, int32_t n) { return length = n, true; }, reason));
  EXPECT_EQ(length, 503);
}

TEST(NetCalcProtocol, SendWrapperTakesMessagesShorterThan504Bytes) {
  CThreadMessage message(LOAD_SCENE);
  message.AddRaw(std::string(499, 'a').data(), 499);  // 503 bytes
  CThreadMessage wrapper;
  ASSERT_TRUE(WrapSendMessage(message, wrapper));
  // The wrapper carries the whole message, code included, behind eight bytes of its own.
  EXPECT_EQ(wrapper.length, 8 + 503);
  // One more byte reaches 504, the same length the splitter refuses, so whatever can be wrapped
  // for sending also fits a frame the receiver accepts.
  message.AddByte(0);  // 504
  EXPECT_FALSE(WrapSendMessage(message, wrapper));
}

TEST(NetCalcProtocol, PlainSceneNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  // Both kinds of slash, the colon and ".." are refused, so a name can't lead to another folder or
  // drive. A single dot inside a name is allowed, and the longest name has 259 characters.
  const Case cases[] = {{"demo", true},
                        {"level_2.b", true},
                        {"", false},
                        {"..\\x", false},
                        {"..", false},
                        {"a/b", false},
                        {"c:demo", false},
                        {"a\\b", false},
                        {std::string(259, 'a'), true},
                        {std::string(260, 'a'), false}};
  for (const Case& c : cases) EXPECT_EQ(IsPlainSceneName(c.name), c.plain) << c.name;
}

// Resolves without a network: hosts starting with "good" succeed and get their own length as
// address, "good1" becoming 5. The address thus reveals which string the parser handed over.
bool FakeResolve(const char* host, uint32_t& address) {
  if (std::strncmp(host, "good", 4) != 0) return false;
  address = static_cast<uint32_t>(std::strlen(host));
  return true;
}

TEST(NetCalcProtocol, AgentListKeepsResolvableHostsInOrder) {
  // Mixes line feeds, a carriage return, a tab, spaces and an empty line as separators, and ends
  // without one. The 256-character token also starts with "good" and would resolve, so its length
  // alone must drop it.
  const std::string text = "good1\n\n  nothere\r\ngood22\t" + std::string("good") + std::string(252, 'x') +
                           "\ngood333 " + "good" + std::string(251, 'y');
  const std::vector<CNetAgentHost> hosts = ParseNetAgentList(text.data(), text.size(), FakeResolve);
  ASSERT_EQ(hosts.size(), 4u);
  EXPECT_EQ(hosts[0].name, "good1");
  EXPECT_EQ(hosts[1].name, "good22");
  EXPECT_EQ(hosts[2].name, "good333");
  EXPECT_EQ(hosts[3].name.size(), 255u);  // a 256-character token is skipped, 255 is kept
}

TEST(NetCalcProtocol, AgentListTokenMayNameTheAgentsPort) {
  struct Case {
    const char* token;
    const char* name;  // nullptr: the token is skipped
    int32_t port;
  };
  // Port 0 in a result means the token named none, which is why "good1:0" is refused instead of
  // being read that way. "good1:000020322" is refused although its digits have a valid value, and
  // "bad:20322" fails on the host, not the port.
  const Case cases[] = {
      {"good1", "good1", 0},           {"good1:20322", "good1", 20322}, {"good1:1", "good1", 1},
      {"good1:65535", "good1", 65535}, {"good1:0", nullptr, 0},         {"good1:65536", nullptr, 0},
      {"good1:", nullptr, 0},          {"good1:12a", nullptr, 0},       {"good1:-5", nullptr, 0},
      {":20322", nullptr, 0},          {"bad:20322", nullptr, 0},       {"good1:000020322", nullptr, 0}};
  for (const Case& c : cases) {
    const std::string text = c.token;
    const std::vector<CNetAgentHost> hosts = ParseNetAgentList(text.data(), text.size(), FakeResolve);
    if (!c.name) {
      EXPECT_TRUE(hosts.empty()) << c.token;
      continue;
    }
    ASSERT_EQ(hosts.size(), 1u) << c.token;
    EXPECT_EQ(hosts[0].name, c.name) << c.token;
    EXPECT_EQ(hosts[0].port, c.port) << c.token;
    // The address is 5 for "good1:20322"; resolving the whole token would have given 11.
    EXPECT_EQ(hosts[0].address, std::strlen(c.name)) << c.token;  // only the host part was resolved
  }
}

// The list ends at the largest agent index: hosts beyond it are left out.
TEST(NetCalcProtocol, AgentListKeepsNoMoreHostsThanTheLargestIndex) {
  std::string text;
  // Every generated host resolves, so only the cap can shorten the list. Names count from 0, which
  // makes the last one kept kNetCalcMaxAgents - 1.
  for (int i = 0; i < kNetCalcMaxAgents + 5; ++i) text += "good" + std::to_string(i) + "\n";
  const std::vector<CNetAgentHost> hosts = ParseNetAgentList(text.data(), text.size(), FakeResolve);
  ASSERT_EQ(hosts.size(), static_cast<size_t>(kNetCalcMaxAgents));
  EXPECT_EQ(hosts.back().name, "good" + std::to_string(kNetCalcMaxAgents - 1));
}

// The servers an agent obeys: the list's hosts in the agent list's form, the local host without one.
TEST(NetCalcProtocol, TheServerListIsTheLocalHostWithoutAFile) {
  // Starts as true so that the check below proves the function itself set it to false.
  bool found = true;
  const std::vector<CNetAgentHost> local = ReadNetServerList("/nonexistent-folder", FakeResolve, &found);
  EXPECT_FALSE(found);
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(FormatIPv4(local[0].address), "127.0.0.1");
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("netcalc-servers-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(folder / "NetServers.lst") << "good1:20400\nnothere\n";
  const std::vector<CNetAgentHost> listed = ReadNetServerList(folder.c_str(), FakeResolve, &found);
  // Removed ahead of the checks, because a failing ASSERT leaves the test at once and would leave
  // the folder behind.
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(found);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "good1");
  EXPECT_EQ(listed[0].port, 20400);
}

TEST(NetCalcProtocol, RealResolverTakesDottedAddressesAndLocalhost) {
  uint32_t address = 0;
  ASSERT_TRUE(ResolveNetCalcHost("127.0.0.1", address));
  EXPECT_EQ(FormatIPv4(address), "127.0.0.1");
  ASSERT_TRUE(ResolveNetCalcHost("localhost", address));
  EXPECT_EQ(FormatIPv4(address), "127.0.0.1");
  // The ending .invalid is reserved and never registered, so this lookup is meant to fail on any
  // network.
  EXPECT_FALSE(ResolveNetCalcHost("no-such-host.invalid", address));
  const std::string text = "\n127.0.0.1\nno-such-host.invalid\n127.0.0.2\n";
  const std::vector<CNetAgentHost> hosts = ParseNetAgentList(text.data(), text.size(), ResolveNetCalcHost);
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[1].name, "127.0.0.2");
}

}  // namespace
}  // namespace test
