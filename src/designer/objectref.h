#pragma once

namespace pesavanti::designer {

// Where objects live: a band of a page, or the page itself (band -1).
struct Container {
    int page = 0;
    int band = -1;

    bool operator==(const Container &) const = default;
};

// One object of the template: its container and its index in the
// container's object list. Commands are undone in the reverse order they were
// done, so the index an undo step recorded is valid when it runs.
struct ObjectRef {
    Container container;
    int index = -1;

    bool isValid() const { return index >= 0; }
    bool operator==(const ObjectRef &) const = default;
};

} // namespace pesavanti::designer
