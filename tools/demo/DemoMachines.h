#pragma once
// The machines of the demo catalogue, built from primitive parts: a gear pump with its drive
// motor as a sub-model, a belt conveyor with its drive unit as a sub-model, and a six-axis
// robot arm stored as a model of storage version 3 (structure description inside the file).

#include "demo/DemoModel.h"

#include <vector>

namespace sparescope::tools {

DemoModel GearPump();
DemoModel BeltConveyor();
DemoModel RobotArm();

// All demo machines, in catalogue order.
std::vector<DemoModel> DemoMachines();

// The shape of an assembly as one part of its parent: the sub-model's placed meshes, joined
// per colour.
Shape AssemblyShape(const DemoModel& subModel);

}  // namespace sparescope::tools
