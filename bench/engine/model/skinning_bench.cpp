// SPDX-License-Identifier: MIT
// Skinning on the processor: a cylinder of N vertices on two bones, every vertex with two influences,
// deformed by the skinned mesh, beside the same blend written as a plain loop over arrays.
//
//   BM_SkinMesh/N    TSkinMesh::Skin of a posed skeleton (bone matrices, normal matrices, positions and
//                    normals); "vertices_per_ms" is the rate.
//   BM_SkinPlain/N   the yardstick: positions and normals blended from two fixed matrices, no lookups.
//
// After the run the ratio of the two rates is printed per size. Build without sanitizers for figures
// worth reading.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/mesh.h"
#include "engine/model/skeleton.h"
#include "engine/model/skin_mesh.h"

using namespace QN50;

namespace {

struct TCylinder {
    std::vector<TNormalVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<TBoneRecord> records;
};

// Rings of 32 vertices up the y axis; the lower half follows bone 0 more, the upper half bone 1.
TCylinder MakeCylinder(int64_t count) {
    TCylinder c;
    const int32_t ringSize = 32;
    const int32_t rings = static_cast<int32_t>(count / ringSize);
    for (int32_t r = 0; r < rings; ++r) {
        const float height = static_cast<float>(r) / static_cast<float>(rings);
        for (int32_t i = 0; i < ringSize; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / ringSize;
            TNormalVertex v;
            v.position = {std::cos(angle), height * 2.0f, std::sin(angle)};
            v.normal = {std::cos(angle), 0.0f, std::sin(angle)};
            c.vertices.push_back(v);
            TBoneRecord record;
            record.bones = {0, 1, TBoneRecord::kNoBone, TBoneRecord::kNoBone};
            record.weights = {1.0f - height, height, 0.0f, 0.0f};
            if (record.weights[0] == 0.0f) record.weights = {1.0f, 0.0f, 0.0f, 0.0f};
            c.records.push_back(record);
        }
    }
    for (int32_t r = 0; r + 1 < rings; ++r) {
        for (int32_t i = 0; i < ringSize; ++i) {
            const auto at = [&](int32_t ring, int32_t k) { return static_cast<uint16_t>(ring * ringSize + k % ringSize); };
            for (uint16_t index : {at(r, i), at(r + 1, i), at(r, i + 1), at(r, i + 1), at(r + 1, i), at(r + 1, i + 1)})
                c.indices.push_back(index);
        }
    }
    return c;
}

void ReportRate(benchmark::State& state) {
    state.counters["vertices_per_ms"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)) / 1000.0,
                                                           benchmark::Counter::kIsRate);
}

void BM_SkinMesh(benchmark::State& state) {
    TCylinder c = MakeCylinder(state.range(0));
    auto inner = std::make_shared<TMeshImpl>("cylinder", c.vertices, c.indices, 4);
    auto skin = std::make_shared<TSkinMesh>("skin", inner, c.records, std::vector<TMat4>{TMat4(), TMat4()},
                                            std::vector<TString>{"lower", "upper"});
    TMat4 bend = QuatToMatrix({0.0f, 0.0f, 0.2588190f, 0.9659258f});
    bend.At(1, 3) = 1.0f;
    auto skeleton = std::make_shared<TSkeleton>(
        "sk", std::vector<TBone>{TBone("lower", "n0", -1, TMat4()), TBone("upper", "n1", 0, bend)});
    for (auto _ : state) {
        skin->Skin(skeleton);
        benchmark::DoNotOptimize(skin->GetNormalVertices());
    }
    ReportRate(state);
}

void BM_SkinPlain(benchmark::State& state) {
    TCylinder c = MakeCylinder(state.range(0));
    std::vector<TNormalVertex> out = c.vertices;
    TMat4 matrices[2] = {TMat4(), QuatToMatrix({0.0f, 0.0f, 0.2588190f, 0.9659258f})};
    matrices[1].At(1, 3) = 1.0f;
    for (auto _ : state) {
        for (size_t v = 0; v < c.vertices.size(); ++v) {
            const TBoneRecord& record = c.records[v];
            TVec3 position, normal;
            for (size_t s = 0; s < 2; ++s) {
                const TMat4& m = matrices[record.bones[s]];
                position += m.TransformPointColumn(c.vertices[v].position) * record.weights[s];
                TVec3 n = m.TransformPointColumn(c.vertices[v].normal);
                normal += n.Normalize() * record.weights[s];
            }
            out[v].position = position;
            out[v].normal = normal.Normalize();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportRate(state);
}

BENCHMARK(BM_SkinMesh)->Arg(1024)->Arg(16384)->Arg(65536);
BENCHMARK(BM_SkinPlain)->Arg(1024)->Arg(16384)->Arg(65536);

// Keeps the rates to print their ratio at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto counter = run.counters.find("vertices_per_ms");
            if (counter != run.counters.end()) rates[run.benchmark_name()] = counter->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"1024", "16384", "65536"}) {
        const double mesh = reporter.rates["BM_SkinMesh/" + std::string(size)];
        const double plain = reporter.rates["BM_SkinPlain/" + std::string(size)];
        if (mesh > 0 && plain > 0) {
            std::printf("%s vertices: %.0f skinned vertices per ms, %.2f of the plain loop's rate\n", size, mesh,
                        mesh / plain);
        }
    }
    benchmark::Shutdown();
    return 0;
}
