// One local operator login: the key derivation of the stored password hash
// at the iteration count that new passwords get.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/access/local_account.h"
#include "core/access/local_rights.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace {

namespace core = kelvane::core;
namespace platform = kelvane::platform;

// Times operator logins against a CoreState in a temporary folder: BM_LocalLogin turns local
// protection on once, then logs out and in again per iteration, and Home, declared first, removes
// the folder only after the secrets and state that use it are gone.
struct Home {
  Home() {
    char pattern[] = "/tmp/kelvane-login-bench-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Home() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

void BM_LocalLogin(benchmark::State& bench) {
  Home home;
  platform::ManualClock clock;
  platform::SecretBox secrets(home.path / "secret.key");
  core::CoreState state(home.path / "home", secrets, clock);
  if (state.InitGlobals() || core::TurnLocalProtectionOn(state, "s3cret")) {
    bench.SkipWithError("no home folder");
    return;
  }
  for (auto _ : bench) {
    // The logout is timed too; without it, each login after the first could find the operator
    // still logged in.
    core::LogOutLocally(state);
    benchmark::DoNotOptimize(core::LogInLocally(state, core::kAdministratorRole, "s3cret"));
  }
  bench.counters["iterations"] = platform::kPbkdf2DefaultIterations;
}
BENCHMARK(BM_LocalLogin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
