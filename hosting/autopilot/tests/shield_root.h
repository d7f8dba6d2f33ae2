#pragma once
// A stored protection record in memory, counting its settings writes.
#include "autopilot/shield_settings.h"

namespace aegis_widget::test {

class MemoryRoot : public ShieldRoot {
 public:
  Json stored = Json::object();
  int saves = 0;
  Json auto_shield() const override { return stored; }
  void set_auto_shield(Json value) override { stored = std::move(value); }
  void _save_settings() override { ++saves; }
};

}  // namespace aegis_widget::test
