/*
 * Times code in raw ticks of the universal clock, as a sum between two reads or as a busy share
 * per fixed period. Both records start disabled and count nothing until Enable is called. Their
 * begin and end calls must come in pairs, since the end call subtracts the tick stored by the
 * begin call.
 */
#include "core/log/PerfCounter.h"

#include "core/time/GlobalTimer.h"

namespace {
int64_t Now() {
  return gGlobalTimer.GetUniversalTime().Ticks();
}
}  // namespace

CPerfCounter::CPerfCounter() : lastRead_(Now()) {}

void CPerfCounter::Begin() {
  if (!enabled_) return;
  if (depth_ == 0) start_ = Now();
  ++depth_;
}

void CPerfCounter::End() {
  if (!enabled_) return;
  if (--depth_ == 0) accumulated_ += Now() - start_;
}

double CPerfCounter::ReadSeconds() {
  if (!enabled_) return 0.0;
  const double seconds = static_cast<double>(accumulated_) / gCounterFrequencyD;
  lastRead_ = Now();
  accumulated_ = 0;
  return seconds;
}

double CPerfCounter::ReadShare() {
  if (!enabled_) return 0.0;
  const int64_t now = Now();
  const int64_t span = now - lastRead_;
  const double share = span > 0 ? static_cast<double>(accumulated_) / static_cast<double>(span) : 0.0;
  lastRead_ = now;
  accumulated_ = 0;
  return share;
}

CIntervalTimer::CIntervalTimer(int64_t periodTicks) : period_(periodTicks) {
  periodStart_ = Now();
  nextDue_ = periodStart_ + period_;
}

// With period 100, due time 100 and now 350 this gives 250 / 100 + 1 = 3, so the period starts at
// 300 and is next due at 400.
int64_t CIntervalTimer::AdvancePast(int64_t now) {
  if (period_ <= 0 || now < nextDue_) return 0;
  const int64_t periods = (now - nextDue_) / period_ + 1;
  periodStart_ += periods * period_;
  nextDue_ += periods * period_;
  return periods;
}

void CIntervalTimer::BeginBusy() {
  if (!enabled_) return;
  const int64_t now = Now();
  busySince_ = now;
  if (period_ > 0 && now >= nextDue_) {
    fraction_ = static_cast<float>(static_cast<double>(busy_) / static_cast<double>(period_));
    AdvancePast(now);
    busy_ = 0;
  }
}

void CIntervalTimer::EndBusy() {
  if (!enabled_) return;
  const int64_t now = Now();
  if (period_ <= 0 || now < nextDue_) {
    busy_ += now - busySince_;
    return;
  }
  // A span across the due time is split: with period 100 from tick 0 and busy from 80 to 130, the
  // ended period gets 20 ticks (0.2) and the new one 30.
  busy_ += nextDue_ - busySince_;
  fraction_ = static_cast<float>(static_cast<double>(busy_) / static_cast<double>(period_));
  // More than one due time passed inside this span, so the last finished period was busy
  // throughout.
  if (AdvancePast(now) > 1) fraction_ = 1.0f;
  busy_ = now - periodStart_;
}
