// A directory listing of 10,000 archive summaries (the answer to the first
// use of a large directory), decoded and encoded, against the limit: a memcpy
// of the same bytes. Aim: decoding within 20 times the memcpy.
#include "protocol/MessageFactories.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int summaryCount = 10000;

ServerResponseRegisterClientListener makeListing() {
    ServerResponseRegisterClientListener listing;
    listing.projectName = "Accounting";
    listing.viewName = "Trunk";
    listing.appendedPath = "src\\ledger";
    listing.summaries.resize(summaryCount);
    char text[128];
    for (int i = 0; i < summaryCount; ++i) {
        SkinnyLogfileInfo& summary = listing.summaries[i];
        std::snprintf(text, sizeof text, "LedgerEntry%05d.cpp", i);
        summary.shortWorkfileName = text;
        summary.ignoredDateC = 1700000000 + i;
        std::snprintf(text, sizeof text, "1.%d", i % 40 + 1);
        summary.defaultRevisionString = text;
        summary.attributeBits = 0x14;
        std::vector<std::uint8_t> digest(20);
        for (int b = 0; b < 20; ++b) digest[b] = static_cast<std::uint8_t>(i * 13 + b);
        summary.defaultRevisionDigest = digest;
        // One archive in ten is locked by somebody.
        if (i % 10 == 0) {
            summary.lockedByString = "ann";
            std::snprintf(text, sizeof text, "C:\\work\\accounting\\src\\ledger\\LedgerEntry%05d.cpp", i);
            summary.lockedWorkfileName = text;
            summary.lockedRevisions.set({{"ann", std::string(summary.defaultRevisionString.get())}});
            summary.lockCount = 1;
        }
    }
    return listing;
}

const ServerResponseRegisterClientListener& listing() {
    static const ServerResponseRegisterClientListener value = makeListing();
    return value;
}

const std::vector<std::uint8_t>& listingBytes() {
    static const std::vector<std::uint8_t> bytes = encodeMessage(listing());
    return bytes;
}

// Seconds per memcpy of the listing's bytes into a buffer already touched,
// the mean over many, as MemcpyListing measures it.
double memcpySeconds() {
    static const double seconds = [] {
        const auto& source = listingBytes();
        std::vector<std::uint8_t> target(source.size(), 1);
        constexpr int rounds = 4000;
        auto copy = [&] {
            std::memcpy(target.data(), source.data(), source.size());
            benchmark::ClobberMemory();
        };
        for (int round = 0; round < rounds; ++round) copy();  // warm caches and clock
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round) copy();
        benchmark::DoNotOptimize(target.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    }();
    return seconds;
}

// Times each run of body by hand; what body returns is destroyed after the
// clock stopped (the summaries of a listing move on into a directory cache:
// freeing them is not part of reading them). x_memcpy is the mean time of one
// run divided by that of the memcpy.
template <class Body>
void timeRuns(benchmark::State& state, Body body) {
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto result = body();
        benchmark::DoNotOptimize(result);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetItemsProcessed(state.iterations() * summaryCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listingBytes().size()));
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / memcpySeconds();
}

// The same message again and again, as one connection brings one after the
// other through one reader.
class RepeatingSource final : public ByteSource {
public:
    explicit RepeatingSource(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {}
    std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override {
        std::size_t count = std::min(capacity, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, count);
        position = (position + count) % bytes.size();
        return count;
    }

private:
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
};

void DecodeListing(benchmark::State& state) {
    RepeatingSource source(listingBytes());
    ByteReader reader(source);
    ServerResponseFactory factory;
    timeRuns(state, [&] { return factory.createResponse(reader); });
}

void EncodeListing(benchmark::State& state) {
    timeRuns(state, [&] { return encodeMessage(listing()); });
}

void MemcpyListing(benchmark::State& state) {
    const auto& source = listingBytes();
    std::vector<std::uint8_t> target(source.size(), 1);
    timeRuns(state, [&] {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
        return target.data();
    });
}

BENCHMARK(DecodeListing)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodeListing)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyListing)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
