// Micro-benchmarks of the values layer beside the host's own operation on
// the same data, with the ratio of each pair printed at the end:
//   real_add / double +      real_mul / double *      real_compare / double <
//   format_real / snprintf   val_real / strtod        compare_strings / strcmp
//   upper / toupper loop
// Real arithmetic runs as a dependent chain (s = s + x, as a program's loop
// counter does), the host's the same way, so the ratio compares latency.
//
//   build-values/bench/values_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/values/number_text.hpp"
#include "runtime/values/real_arithmetic.hpp"
#include "runtime/values/string_functions.hpp"

namespace {

constexpr int kN = 1024;

struct Data {
    std::vector<double> reals, factors;
    std::vector<std::string> numbers;  // numeric field texts, e.g. "   1234.56"
    std::vector<std::string> names, names2;
    Data() {
        std::mt19937_64 g(42);
        std::uniform_real_distribution<double> u(-100000.0, 100000.0), f(0.5, 2.0);
        for (int i = 0; i < kN; ++i) {
            reals.push_back(u(g));
            factors.push_back(f(g));
            char t[32];
            std::snprintf(t, sizeof t, "%10.2f", u(g));
            numbers.push_back(t);
            std::string name = "M\x81ller-L\x81" "denscheid " + std::to_string(g() % 100000);
            names.push_back(name);
            names2.push_back(name.substr(0, name.size() - 1) + static_cast<char>('0' + g() % 10));
        }
    }
};
const Data& data() {
    static const Data d;
    return d;
}

void BM_real_add(benchmark::State& state) {
    const auto& d = data();
    double s = 0;
    int i = 0;
    for (auto _ : state) {
        zam::real_add(s, s, d.reals[i]);
        i = (i + 1) & (kN - 1);
    }
    benchmark::DoNotOptimize(s);
}
void BM_host_add(benchmark::State& state) {
    const auto& d = data();
    double s = 0;
    int i = 0;
    for (auto _ : state) {
        s = s + d.reals[i];
        benchmark::DoNotOptimize(s);
        i = (i + 1) & (kN - 1);
    }
}

void BM_real_mul(benchmark::State& state) {
    const auto& d = data();
    double s = 1;
    int i = 0;
    for (auto _ : state) {
        zam::real_mul(s, s, d.factors[i]);
        if (s > 1e12 || s < 1e-12) s = 1;
        i = (i + 1) & (kN - 1);
    }
    benchmark::DoNotOptimize(s);
}
void BM_host_mul(benchmark::State& state) {
    const auto& d = data();
    double s = 1;
    int i = 0;
    for (auto _ : state) {
        s = s * d.factors[i];
        if (s > 1e12 || s < 1e-12) s = 1;
        benchmark::DoNotOptimize(s);
        i = (i + 1) & (kN - 1);
    }
}

void BM_real_compare(benchmark::State& state) {
    const auto& d = data();
    int i = 0;
    long less = 0;
    for (auto _ : state) {
        less += zam::real_compare(d.reals[i], d.reals[(i + 1) & (kN - 1)]) < 0;
        i = (i + 1) & (kN - 1);
    }
    benchmark::DoNotOptimize(less);
}
void BM_host_compare(benchmark::State& state) {
    const auto& d = data();
    int i = 0;
    long less = 0;
    for (auto _ : state) {
        less += d.reals[i] < d.reals[(i + 1) & (kN - 1)];
        benchmark::DoNotOptimize(less);
        i = (i + 1) & (kN - 1);
    }
}

void BM_format_real(benchmark::State& state) {
    const auto& d = data();
    char out[256];
    int i = 0;
    for (auto _ : state) {
        zam::format_real(out, d.reals[i], 10, 2);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kN - 1);
    }
}
void BM_host_format(benchmark::State& state) {
    const auto& d = data();
    char out[256];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(out, sizeof out, "%13.2f", d.reals[i]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kN - 1);
    }
}

void BM_val_real(benchmark::State& state) {
    const auto& d = data();
    double r;
    int i = 0;
    for (auto _ : state) {
        zam::val_real(r, d.numbers[i].c_str());
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kN - 1);
    }
}
void BM_host_strtod(benchmark::State& state) {
    const auto& d = data();
    double r;
    int i = 0;
    for (auto _ : state) {
        r = std::strtod(d.numbers[i].c_str(), nullptr);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kN - 1);
    }
}

void BM_compare_strings(benchmark::State& state) {
    const auto& d = data();
    zam::settings.exact_on = static_cast<std::uint16_t>(state.range(0));
    int i = 0;
    long less = 0;
    for (auto _ : state) {
        less += zam::compare_strings(d.names[i].c_str(), d.names2[i].c_str()) < 0;
        i = (i + 1) & (kN - 1);
    }
    zam::settings.exact_on = 0;
    benchmark::DoNotOptimize(less);
}
void BM_host_strcmp(benchmark::State& state) {
    const auto& d = data();
    int i = 0;
    long less = 0;
    for (auto _ : state) {
        less += std::strcmp(d.names[i].c_str(), d.names2[i].c_str()) < 0;
        benchmark::DoNotOptimize(less);
        i = (i + 1) & (kN - 1);
    }
}

void BM_upper(benchmark::State& state) {
    const auto& d = data();
    char out[256];
    int i = 0;
    for (auto _ : state) {
        zam::upper(out, d.names[i].c_str());
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kN - 1);
    }
}
void BM_host_toupper(benchmark::State& state) {
    const auto& d = data();
    char out[256];
    int i = 0;
    for (auto _ : state) {
        const char* s = d.names[i].c_str();
        std::size_t k = 0;
        for (; s[k]; ++k) out[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
        out[k] = 0;
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kN - 1);
    }
}

BENCHMARK(BM_real_add);
BENCHMARK(BM_host_add);
BENCHMARK(BM_real_mul);
BENCHMARK(BM_host_mul);
BENCHMARK(BM_real_compare);
BENCHMARK(BM_host_compare);
BENCHMARK(BM_format_real);
BENCHMARK(BM_host_format);
BENCHMARK(BM_val_real);
BENCHMARK(BM_host_strtod);
BENCHMARK(BM_compare_strings)->Arg(0)->Arg(1);
BENCHMARK(BM_host_strcmp);
BENCHMARK(BM_upper);
BENCHMARK(BM_host_toupper);

// Console output as usual, then the ratio of each runtime operation to its
// host counterpart.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const char* pairs[][2] = {{"BM_real_add", "BM_host_add"},
                                  {"BM_real_mul", "BM_host_mul"},
                                  {"BM_real_compare", "BM_host_compare"},
                                  {"BM_format_real", "BM_host_format"},
                                  {"BM_val_real", "BM_host_strtod"},
                                  {"BM_compare_strings/0", "BM_host_strcmp"},
                                  {"BM_compare_strings/1", "BM_host_strcmp"},
                                  {"BM_upper", "BM_host_toupper"}};
        std::printf("\n%-22s %-16s %10s %10s %7s\n", "runtime", "host", "ns", "host ns", "ratio");
        for (auto& p : pairs) {
            auto a = times_.find(p[0]), b = times_.find(p[1]);
            if (a == times_.end() || b == times_.end()) continue;
            std::printf("%-22s %-16s %10.2f %10.2f %7.2f\n", p[0], p[1], a->second, b->second,
                        a->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
