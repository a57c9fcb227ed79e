#pragma once
// Every kind of view, for those who use several: each has its own header.
#include "toolkit/BasicViews.hpp"
#include "toolkit/Changes.hpp"
#include "toolkit/Look.hpp"
#include "toolkit/Picker.hpp"
#include "toolkit/RowList.hpp"
#include "toolkit/View.hpp"
