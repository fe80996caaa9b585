// The benchmark suite with Google Benchmark:
//
//   twopole_bench [--smoke] [Google Benchmark flags]
//
// After the usual report it prints the summary: ns and cycles a sample for
// each routine and size, and the ratio to the chain kernel.  --smoke runs
// every case once at the smallest size, to keep the suite working.
#include "cases.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace twopole_bench;

// Keeps the best time of each case (over single runs, or medians of
// repetitions) while the console shows every run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, or the median of repetitions when only aggregates are shown.
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (!usable || run.error_occurred || run.iterations == 0) continue;
            const double count = run.counters.at("samples");
            const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) / count * 1e9;
            const std::string name = run.run_name.function_name;
            auto [entry, inserted] = best_.try_emplace({name, static_cast<std::int32_t>(count)}, ns);
            if (!inserted) entry->second = std::min(entry->second, ns);
        }
    }

    void printSummary() const {
        std::vector<Measurement> measurements;
        double nsPerAddition = 0.0;
        for (const auto& [key, ns] : best_) {
            if (key.first == "addition chain")
                nsPerAddition = ns;
            else
                measurements.push_back({key.first, key.second, ns});
        }
        std::stable_sort(measurements.begin(), measurements.end(),
                         [](const Measurement& a, const Measurement& b) { return a.count < b.count; });
        if (nsPerAddition > 0.0) twopole_bench::printSummary(measurements, nsPerAddition);
    }

private:
    std::map<std::pair<std::string, std::int32_t>, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    const std::vector<Case> cases = makeCases();
    for (const Case& c : cases) {
        if (smoke && c.count != Sizes[0] && c.name != "addition chain") continue;
        auto* registered = benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) {
            for (auto _ : state) c.run();
            state.counters["samples"] = c.count;
            state.SetItemsProcessed(state.iterations() * c.count);
        });
        registered->Arg(c.count)->ArgName("count")->Unit(benchmark::kMicrosecond);
        if (smoke) registered->Iterations(1);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
