#pragma once
// The colour map of the heads-up monitor: it shows the level's secondary-view target through a
// share of it, so the target stays alive for the level that renders into it however often the
// display is loaded and unloaded, and for the monitor while the level lets go of it first.

#include <memory>

#include "scene/texture_map.h"

class monitor_map_c : public map_c {
public:
  explicit monitor_map_c(std::shared_ptr<render_target_c> _target) : target_(std::move(_target)) {}
  // Shares the same target.
  monitor_map_c(const monitor_map_c& _other) = default;

  const char* getClassName() const override { return "monitor_map_c"; }
  monitor_map_c* clone() const override { return new monitor_map_c(*this); }

  const texture_source_c& getSource(float _time) const override;
  texture_res_c* getTexture(float _time) override;
  // The target's resources belong to the level's drawing: nothing to make or free here.
  void uploadResources() override {}
  void freeResources() override {}

  render_target_c* getTarget() const { return target_.get(); }

private:
  std::shared_ptr<render_target_c> target_;
};
