#pragma once
// The mesh of a shadow volume: every triangle of the source meshes on vertices of its own with the
// face normal, plus a degenerate quad joining the two copies of every shared edge, ready to be
// extruded along the normals by an effect.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "scene/mesh.h"

// Null when the meshes hold no triangle. A mesh whose indices reach past its positions is skipped.
boost::shared_ptr<q7e::mesh_c> buildShadowVolumeMesh(const std::vector<boost::shared_ptr<q7e::mesh_c>>& _meshes);
