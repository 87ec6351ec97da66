#pragma once
// The rule records the world's jumps across floors and lands rest on.
#include "sim/map/friend_teleport.h"
#include "sim/map/residence.h"
#include "sim/map/ship_travel.h"
#include "sim/map/teleport_stones.h"
