// Kind of a back-button handler.
#pragma once

enum class MethodType { PARAMETERIZED = 0, NONPARAMETERIZED = 1, GAMEOBJECTPARAM = 2 };
