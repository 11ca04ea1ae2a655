// The CPU side of the shadows: the silhouette search each object needs every frame, and the
// start-up cost of building both meshes with their quadratic neighbour search.
#include "app/globals.h"

#include <benchmark/benchmark.h>

namespace {

// Light positions in mesh space of the kind the scene produces: the light a few units away,
// seen from every side as the tori orbit and spin.
const VEC3 lights[] = {{2.5f, 3.1f, -1.2f}, {-3.4f, 0.6f, 2.2f}, {0.4f, -2.8f, -3.0f}, {4.1f, 1.5f, 0.9f}};

void ReleaseArrays(TORUS_MESH& mesh) {
    // Build's arrays come from new[]; the program keeps them for good, the benchmark cannot.
    delete[] mesh.indices;
    delete[] mesh.vertices;
    delete[] mesh.facePlanes;
    delete[] mesh.faceLit;
    delete[] mesh.neighbours;
    delete[] mesh.silhouetteEdge;
    delete[] mesh.volumeVertices;
    mesh = TORUS_MESH();
}

void ComputeSilhouettePerObject(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    TORUS_MESH& mesh = torusMeshes[m];
    if (!mesh.IsComplete() && !mesh.Build(torusShapes[m].tubeRadius, torusShapes[m].ringRadius)) {
        state.SkipWithError("Build failed");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        mesh.ComputeSilhouette(lights[next++ % 4]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ComputeSilhouettePerObject)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BuildBothMeshesAtStartUp(benchmark::State& state) {
    for (auto _ : state) {
        TORUS_MESH meshes[2];
        for (int m = 0; m < 2; ++m) benchmark::DoNotOptimize(meshes[m].Build(torusShapes[m].tubeRadius, torusShapes[m].ringRadius));
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (TORUS_MESH& mesh : meshes) ReleaseArrays(mesh);
        state.ResumeTiming();
    }
}
BENCHMARK(BuildBothMeshesAtStartUp)->Unit(benchmark::kMillisecond);

void FindNeighboursOneMesh(benchmark::State& state) {
    TORUS_MESH& mesh = torusMeshes[0];
    if (!mesh.IsComplete() && !mesh.Build(torusShapes[0].tubeRadius, torusShapes[0].ringRadius)) {
        state.SkipWithError("Build failed");
        return;
    }
    for (auto _ : state) {
        mesh.FindNeighbours();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FindNeighboursOneMesh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
