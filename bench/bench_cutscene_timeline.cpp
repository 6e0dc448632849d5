// The cutscene timeline against a plain loop of the same tests, in the same run: 2,000 actions (starts
// spread over 60 s in ascending order, lengths of 0 to 2 s) stepped over 600 frames of 0.1 s. The
// timeline begins actions from its next-to-begin index and updates or finishes those on its active list;
// the plain loop asks every action each frame whether it begins, runs or ends, calling the same virtual
// operations. Both sides count the calls they make, which must agree.
//
// The rounds alternate the two sides and are timed in the thread's CPU time; the figures are the
// medians.
//   bench_cutscene_timeline [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneAction.h"

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long gCalls = 0;

class CCountingAction final : public CCutsceneAction {
 public:
  CCountingAction(float start, float length) {
    SetStartTime(start);
    SetFixedLength(length);
    Resolved = 1;
  }
  void Begin(bool) override { ++gCalls; }
  void Update(float) override { ++gCalls; }
  void Finish() override { ++gCalls; }
  void ResetTarget() override {}
  const char* GetTypeCaption() const override { return "Counting"; }
};

constexpr int kActions = 2000;
constexpr int kFrames = 600;
constexpr float kStep = 0.1f;

// The same tests for every action at every frame: begun when reached, updated while running, finished
// once past the end.
void PlainLoop(const std::vector<CCountingAction*>& actions, std::vector<char>& state) {
  std::fill(state.begin(), state.end(), 0);
  for (int frame = 1; frame <= kFrames; ++frame) {
    const float t = static_cast<float>(frame) * kStep;
    for (size_t i = 0; i < actions.size(); ++i) {
      CCountingAction* action = actions[i];
      const float end = action->GetStartTime() + action->GetLength();
      if (state[i] == 0 && action->GetStartTime() <= t) {
        action->Begin(end <= t);
        if (end <= t) {
          action->Finish();
          state[i] = 2;
        } else {
          action->Update(t);
          state[i] = 1;
        }
      } else if (state[i] == 1) {
        if (end < t) {
          action->Finish();
          state[i] = 2;
        } else {
          action->Update(t);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  CCutscene cutscene;
  std::vector<CCountingAction*> actions;
  for (int i = 0; i < kActions; ++i) {
    auto* action = new CCountingAction(60.0f * static_cast<float>(i) / kActions + 0.05f,
                                       static_cast<float>(i % 21) * 0.1f);
    actions.push_back(action);
    cutscene.AddAction(action);
  }
  std::vector<char> state(actions.size());
  std::vector<double> timeline, plain;
  long timelineCalls = 0, plainCalls = 0;
  for (int round = 0; round < rounds; ++round) {
    gCalls = 0;
    double start = Now();
    cutscene.UpdateTimeline(0.0f, nullptr, false, false);
    for (int frame = 1; frame <= kFrames; ++frame)
      cutscene.UpdateTimeline(static_cast<float>(frame) * kStep, nullptr, false, false);
    timeline.push_back((Now() - start) * 1e3);
    timelineCalls = gCalls;
    gCalls = 0;
    start = Now();
    PlainLoop(actions, state);
    plain.push_back((Now() - start) * 1e3);
    plainCalls = gCalls;
  }
  if (timelineCalls != plainCalls) {
    std::fprintf(stderr, "bench_cutscene_timeline: the timeline made %ld calls, the plain loop %ld\n",
                 timelineCalls, plainCalls);
    return 1;
  }
  const double t = Median(timeline), p = Median(plain);
  std::printf("timeline, %d actions over %d frames: %.3f ms (%ld calls)\n", kActions, kFrames, t,
              timelineCalls);
  std::printf("plain loop of the same tests:       %.3f ms\n", p);
  std::printf("ratio timeline / plain loop: %.2f\n", t / p);
  return 0;
}
