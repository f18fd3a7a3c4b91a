#pragma once

// A window that shows the address book's tree (tvAddress), as the tree popup reaches it when its
// address items work on the node the user chose.

class QTreeWidget;

class AddressTreeOwner
{
public:
    virtual QTreeWidget *addressTree() const = 0;

protected:
    ~AddressTreeOwner() = default;
};
