#pragma once

#include <QFrame>

#include <array>

class QLineEdit;

// An IPv4 address box: four fields of 0 to 255 between dots. A field takes digits only;
// three digits or a dot move on to the next field. GUI thread.
class CIPAddressCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    void SetAddress(int first, int second, int third, int fourth);
    void ClearAddress();
    // The four fields, blank ones as 0; returns how many fields are not blank.
    int GetAddress(std::array<int, 4>& octets) const;
    bool IsBlank() const;
    QLineEdit* Field(int index) const { return m_fields[size_t(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::array<QLineEdit*, 4> m_fields{};
};
