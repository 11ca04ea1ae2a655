// The CPU side of the shadows: the silhouette volume each object needs every frame, and the
// start-up cost of building both tori with their edges.
#include "app/scene.h"
#include "shadow/caster.h"
#include "shadow/torus_mesh.h"

#include <benchmark/benchmark.h>

namespace {

// Light positions in mesh space of the kind the scene produces: the light a few units away,
// seen from every side as the tori orbit and spin.
const VEC3 lights[] = {{2.5f, 3.1f, -1.2f}, {-3.4f, 0.6f, 2.2f}, {0.4f, -2.8f, -3.0f}, {4.1f, 1.5f, 0.9f}};

bool BuildTorus(CASTER& caster, int m) {
    return caster.Build(TorusTriangles(torusShapes[m].tubeRadius, torusShapes[m].ringRadius),
                        torusShapes[m].BoundingRadius());
}

void ComputeSilhouettePerObject(benchmark::State& state) {
    CASTER caster;
    if (!BuildTorus(caster, static_cast<int>(state.range(0)))) {
        state.SkipWithError("Build failed");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        caster.ComputeClassicVolume(lights[next++ % 4]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ComputeSilhouettePerObject)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BuildBothMeshesAtStartUp(benchmark::State& state) {
    for (auto _ : state) {
        CASTER casters[2];
        for (int m = 0; m < 2; ++m) benchmark::DoNotOptimize(BuildTorus(casters[m], m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BuildBothMeshesAtStartUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
