#pragma once
// The item models of the "Import 1 File to a Schema" pages: the classes of a source profile (a
// check box each, the subject counts as bars), the predicates of one class (coverage bars, most
// values per subject, datatypes, languages) and the tables a plan will create. They hold copies of
// what they show, so the profile or plan may be replaced under them, and need no window.
#include "rdf/table/SourceProfile.h"
#include "rdf/table/TablesPlan.h"

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace quandrel {

// The share (0..1) a bar delegate paints behind the cell's text.
inline constexpr int kBarShareRole = Qt::UserRole + 1;
// The IRI behind a short name (a class or a predicate).
inline constexpr int kIriRole = Qt::UserRole + 2;

// "xsd:date", "rdf:langString": the common prefixes of datatypes written short, other IRIs as is.
std::string ShortDatatype(const std::string& iri);
// The name a class or predicate is shown under: its local name, or the IRI when it has none.
std::string ShortIri(const std::string& iri);

class TProfileClassModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colClass, colSubjects, colPredicates, colCount };
    using QAbstractTableModel::QAbstractTableModel;

    // Every class ticked again.
    void SetClasses(const std::vector<TClassProfile>& classes);
    // The ticked classes' IRIs (or "untyped") in the profile's order.
    std::vector<std::string> CheckedClasses() const;
    void SetChecked(const std::string& classIri, bool on);
    // -1 when the profile has no such class.
    int RowOf(const std::string& classIri) const;
    std::string ClassAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    struct TRow {
        std::string Class;
        std::string Shown; // the local name, with the namespace when another class has it too
        std::int64_t Subjects = 0;
        int Predicates = 0;
        bool Checked = true;
    };
    std::vector<TRow> Rows;
    std::int64_t MostSubjects = 0;
};

class TProfilePredicateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colPredicate,
        colCoverage,
        colMostPerSubject,
        colObjects,
        colDatatypes,
        colLanguages,
        colCount
    };
    using QAbstractTableModel::QAbstractTableModel;

    // The predicates of one class; none shows an empty list.
    void SetClass(const TClassProfile* profile);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TPredicateProfile> Rows;
    std::int64_t ClassSubjects = 0;
};

class TTablesListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colTable, colClass, colRows, colColumns, colCount };
    using QAbstractTableModel::QAbstractTableModel;

    void SetPlan(const TTablesPlan& plan);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TRow {
        std::string Name, Class;
        std::int64_t Subjects = 0;
        int Columns = 0;
    };
    std::vector<TRow> Rows;
};

} // namespace quandrel
