// What pennrove's own key keeps of the machines where no mail client was found: each
// machine by its name in any letter case, others kept, the oldest going once the
// record is full, and no write when nothing changes.
#include "main/own_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_registry.h"

namespace {

TEST(NoMailClientRecord, NamesEachMachineUntilAMailClientIsFoundThere) {
  struct Step {
    std::string machine;
    bool said;  // recorded as said, else as a mail client found
    std::vector<std::string> saidOn;
    std::vector<std::string> notOn;
    bool written;
  };
  const std::vector<Step> steps = {
      {"KIOSK-1", false, {}, {"KIOSK-1"}, false},
      {"KIOSK-1", true, {"KIOSK-1", "kiosk-1"}, {"KIOSK-2", "KIOSK"}, true},
      {"kiosk-1", true, {"KIOSK-1"}, {"KIOSK-2"}, false},
      {"Łódź-PC", true, {"KIOSK-1", "łÓdź-pc"}, {"KIOSK-2"}, true},
      {"kiosk-1", false, {"Łódź-PC"}, {"KIOSK-1"}, true},
      {"ŁÓDŹ-PC", false, {}, {"Łódź-PC", "KIOSK-1"}, true},
  };
  platform::MemoryRegistry registry;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.machine + (step.said ? " said" : " found"));
    registry.Save();
    NoteNoMailClient(registry, step.machine, step.said);
    EXPECT_EQ(registry.Changed(platform::RegistryRoot::CurrentUser), step.written);
    for (const std::string& machine : step.saidOn)
      EXPECT_TRUE(NoMailClientSaid(registry, machine)) << machine;
    for (const std::string& machine : step.notOn)
      EXPECT_FALSE(NoMailClientSaid(registry, machine)) << machine;
  }
}

TEST(NoMailClientRecord, AFullRecordLetsTheOldestMachineGo) {
  platform::MemoryRegistry registry;
  for (std::size_t i = 0; i <= kNoMailClientMachines; ++i)
    NoteNoMailClient(registry, "desk-" + std::to_string(i), true);
  EXPECT_FALSE(NoMailClientSaid(registry, "desk-0"));
  EXPECT_TRUE(NoMailClientSaid(registry, "desk-1"));
  EXPECT_TRUE(NoMailClientSaid(registry, "desk-" + std::to_string(kNoMailClientMachines)));
}

}  // namespace
