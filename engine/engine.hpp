// The runtime in one include: math, objects and components, routines, the frame loop with its
// clocks, scenes, random numbers and input, the key-value store, application facts and the log.
#pragma once

#include "engine/app.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/runtime.hpp"
#include "engine/store.hpp"
