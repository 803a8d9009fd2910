#pragma once

class TMenuParameter;

// What a collection tells the list component that shows it: the list drops its selection and
// rows when the items go away. The widget side implements it; the core stays free of widgets.
class TMenuParametersOwner {
public:
    virtual ~TMenuParametersOwner() = default;
    // All items are about to be destroyed.
    virtual void MenuItemsCleared() = 0;
    // One item is leaving the collection (not destroyed by it).
    virtual void MenuItemRemoved(TMenuParameter* item) = 0;
};
