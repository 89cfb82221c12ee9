#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <vector>

#include "rig/VisitJournal.h"

namespace calvex {

// File > Service report when there is more than one visit to report: the visit under way (while
// connected) and the journals of earlier visits, newest first, with a filter by serial, model or
// date. Choosing one opens its report; "From two backups…" reports a visit of which there is
// no journal (files from elsewhere).
class VisitsDialog final : public QDialog {
    Q_OBJECT

  public:
    struct Actions {
        std::function<void()> reportUnderWay;
        std::function<void(const VisitRecord&)> reportOf;
        std::function<void()> fromBackups;
    };
    // radio: the connected radio's name ("Velka 2601/0100, serial AAAA1111"), empty with none;
    // underWay: its visit is offered first.
    VisitsDialog(const QString& radio, bool underWay, std::vector<VisitRecord> visits,
                 Actions actions, QWidget* parent = nullptr);

    QLineEdit* filter() const { return filter_; }
    QListWidget* list() const { return list_; }
    QPushButton* reportButton() const { return report_; }
    QPushButton* backupsButton() const { return backups_; }
    // A row's text: when the visit began, the radio, what it did.
    static QString RowText(const VisitRecord& visit);

  private:
    void Filter(const QString& text);
    void ReportSelected();

    std::vector<VisitRecord> visits_;
    Actions actions_;
    bool underWay_;
    QLineEdit* filter_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* backups_ = nullptr;
};

}  // namespace calvex
