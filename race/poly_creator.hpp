// Builds the road surface mesh: two vertices per uniform point, one on each side of the centre
// line, closed back onto its start.
#pragma once

#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class PolyCreator : public engine::Behaviour {
  public:
    std::vector<engine::Vector3> vertexlist;
    std::vector<int> indexlist;
    std::vector<engine::Vector2> uvlist;
    engine::Mesh* _ms = nullptr;  // the mesh of the object's MeshFilter
    int quad = 0;
    static PolyCreator* main;
    float dist = 8;  // half width of the road surface

    void CreateParallelVertexes(const std::vector<engine::Vector3>& points);
    void CreateParallelVertexes(float distance);
    void CreatePoly();

    void Awake() override;
    void OnDestroy() override;

  private:
    // The object's mesh, with a MeshFilter added when it has none.
    engine::Mesh& meshOf();
};
