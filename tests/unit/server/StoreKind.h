// The two kinds of store the server keeps its archives in, and a fixture run
// once on each, the kind ending the test's name ("Suite.Test/Postgres").
//
//   using Suite = OnEachStore<SomeFixture>;  // SomeFixture(StoreKind)
//   TEST_P(Suite, Test) { ... }
//   INSTANTIATE_TEST_SUITE_P(, Suite, eachStore(), storeName);
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

enum class StoreKind { Sqlite, Postgres };

inline std::string nameOf(StoreKind kind) { return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres"; }

inline void PrintTo(StoreKind kind, std::ostream* out) { *out << nameOf(kind); }

inline auto eachStore() { return ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres); }
inline std::string storeName(const ::testing::TestParamInfo<StoreKind>& info) { return nameOf(info.param); }

template <class Fixture>
class OnEachStore : public Fixture, public ::testing::WithParamInterface<StoreKind> {
protected:
    OnEachStore() : Fixture(GetParam()) {}
};
