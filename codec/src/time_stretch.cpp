#include "codec/time_stretch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvane::codec {
namespace {

// Windows of 25 ms overlapping by half, moved up to 6 ms either way: long
// enough to hold a pitch period of speech, short enough not to smear syllables.
constexpr double kHopSeconds = 0.0125;
constexpr double kSearchSeconds = 0.006;

std::int16_t clamp16(float v) {
  return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
}

}  // namespace

TimeStretcher::TimeStretcher(unsigned sample_rate)
    : hop_(std::max<std::size_t>(8, static_cast<std::size_t>(sample_rate * kHopSeconds))),
      search_(std::max<std::size_t>(2, static_cast<std::size_t>(sample_rate * kSearchSeconds))),
      fade_(hop_) {
  for (std::size_t i = 0; i < hop_; ++i) {
    fade_[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / hop_));
  }
}

void TimeStretcher::process(std::span<const std::int16_t> in, double rate,
                            std::vector<std::int16_t>* out) {
  if (rate == 1.0) {
    release(out);
    out->insert(out->end(), in.begin(), in.end());
    return;
  }
  rate_ = rate;
  buffer_.insert(buffer_.end(), in.begin(), in.end());
  while (step(out)) {
  }
}

void TimeStretcher::flush(std::vector<std::int16_t>* out) {
  if (started_) {
    // The last input is stretched too: windows are placed until the rate's
    // place passes its end, the search reaching into silence beyond it.
    std::size_t end = buffer_.size();
    buffer_.resize(end + search_ + 2 * hop_, 0);
    while (std::round(nominal_) < static_cast<double>(end)) {
      const std::size_t before = buffer_.size();
      if (!step(out)) break;
      end -= std::min(end, before - buffer_.size());
    }
    buffer_.resize(std::max(end, std::min(hop_, buffer_.size())));
  }
  release(out);
}

void TimeStretcher::release(std::vector<std::int16_t>* out) {
  // The previous window's continuation runs on through the rest of the input.
  const std::size_t from = started_ ? std::min(hop_, buffer_.size()) : 0;
  out->insert(out->end(), buffer_.begin() + static_cast<std::ptrdiff_t>(from), buffer_.end());
  reset();
}

void TimeStretcher::reset() {
  buffer_.clear();
  started_ = false;
  nominal_ = 0;
}

bool TimeStretcher::step(std::vector<std::int16_t>* out) {
  if (!started_) {
    // The first window is taken where it lies: the output starts as the input does.
    if (buffer_.size() < hop_) return false;
    out->insert(out->end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(hop_));
    started_ = true;
    nominal_ = rate_ * static_cast<double>(hop_);
    return true;
  }
  const auto nominal = static_cast<std::size_t>(std::max(0.0, std::round(nominal_)));
  if (buffer_.size() < std::max(2 * hop_, nominal + search_ + hop_)) return false;
  const std::size_t start = best_start(nominal);
  for (std::size_t i = 0; i < hop_; ++i) {
    out->push_back(clamp16((1.0f - fade_[i]) * buffer_[hop_ + i] + fade_[i] * buffer_[start + i]));
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
  nominal_ += rate_ * static_cast<double>(hop_) - static_cast<double>(start);
  return true;
}

std::size_t TimeStretcher::best_start(std::size_t nominal) const {
  // The window that best continues the previous one: its natural continuation
  // (at hop_) against each candidate, normalised by the candidate's energy.
  const std::int16_t* target = buffer_.data() + hop_;
  const auto score = [&](std::size_t c) {
    const std::int16_t* candidate = buffer_.data() + c;
    double corr = 0;
    double energy = 0;
    for (std::size_t i = 0; i < hop_; ++i) {
      corr += double(target[i]) * candidate[i];
      energy += double(candidate[i]) * candidate[i];
    }
    return energy > 0 ? corr / std::sqrt(energy) : 0.0;
  };
  // On a tie (silence) the window stays where the rate puts it.
  std::size_t best = nominal;
  double best_score = score(nominal);
  for (std::size_t c = nominal > search_ ? nominal - search_ : 0; c <= nominal + search_; ++c) {
    const double s = score(c);
    if (s > best_score) {
      best_score = s;
      best = c;
    }
  }
  return best;
}

}  // namespace kelvane::codec
