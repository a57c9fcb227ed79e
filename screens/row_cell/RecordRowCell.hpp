#pragma once
#include <toolkit/Views.hpp>

namespace screens {

// A row of the stored records list: four labels in two rows, bound to the row's record.
class RecordRowCell : public toolkit::RowView {
public:
    RecordRowCell();
};

} // namespace screens
