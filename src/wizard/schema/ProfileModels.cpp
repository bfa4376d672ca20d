/*
 * Three table models that copy a source profile or a table plan into their own rows on each Set
 * call, inside a model reset, and then answer Qt's data and header queries from those rows alone.
 * The bar columns give their share under kBarShareRole: class subject counts are measured against
 * the largest class, and predicate coverage against the chosen class's subjects. Only the class
 * model can be edited. Its ticks go through setData, which signals only when a tick really
 * changes. The helpers at the top format counts in the system locale and shorten IRIs for display.
 */
#include "wizard/schema/ProfileModels.h"

#include "rdf/syntax/RdfUtil.h"

#include <QLocale>
#include <algorithm>

namespace quandrel {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Uses the system locale's digit grouping, so the same count can read differently on another
// machine.
QString Count(std::int64_t n) {
    return QLocale::system().toString(static_cast<qlonglong>(n));
}

// "en 3, de 2" from (name, count) pairs.
QString Counted(const std::vector<std::pair<std::string, std::int64_t>>& pairs, bool datatypes) {
    QStringList parts;
    // Datatype names are shortened and language tags are kept as they are. An empty list gives an
    // empty string; {("…XMLSchema#date", 3)} gives "xsd:date 3".
    for (const auto& [name, n] : pairs)
        parts << Q(datatypes ? ShortDatatype(name) : name) + " " + Count(n);
    return parts.join(", ");
}

} // namespace

// The first matching namespace wins. The size test is strict, so the bare namespace IRI itself is
// returned unchanged rather than as "xsd:" with nothing after it.
std::string ShortDatatype(const std::string& iri) {
    static const std::pair<const char*, const char*> prefixes[] = {
        {"http://www.w3.org/2001/XMLSchema#", "xsd:"},
        {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf:"},
    };
    for (const auto& [ns, prefix] : prefixes) {
        const std::string n = ns;
        if (iri.size() > n.size() && iri.compare(0, n.size(), n) == 0) return prefix + iri.substr(n.size());
    }
    return iri;
}

std::string ShortIri(const std::string& iri) {
    std::string local = LocalName(iri);
    // Falls back to the whole IRI when LocalName finds no local part, so a row never shows an
    // empty name.
    return local.empty() ? iri : local;
}

// ---- classes ----

void TProfileClassModel::SetClasses(const std::vector<TClassProfile>& classes) {
    // A full reset, because the number and order of rows can change completely; views drop all old
    // indexes.
    beginResetModel();
    Rows.clear();
    // Recomputed on every call, so the bars of a new profile scale to that profile's own largest
    // class.
    MostSubjects = 0;
    for (const auto& c : classes) {
        Rows.push_back({c.Class, ShortIri(c.Class), c.Subjects, static_cast<int>(c.Predicates.size()), true});
        MostSubjects = std::max(MostSubjects, c.Subjects);
    }
    // foaf:Organization and vcard:Organization must not look the same.
    for (auto& r : Rows) {
        // Compares ShortIri of the IRIs, not Shown, so a name that has already been lengthened
        // does not break the count for later rows. Classes "a#Org" and "b#Org" both count 2, and
        // each becomes "Org  <a#>" or "Org  <b#>".
        const auto same = std::count_if(
            Rows.begin(), Rows.end(), [&](const TRow& o) { return ShortIri(o.Class) == ShortIri(r.Class); });
        // When Shown equals Class (no local name), the namespace part would be empty, so the row
        // is left alone.
        if (same > 1 && r.Shown != r.Class)
            r.Shown += "  <" + r.Class.substr(0, r.Class.size() - r.Shown.size()) + ">";
    }
    endResetModel();
}

std::vector<std::string> TProfileClassModel::CheckedClasses() const {
    std::vector<std::string> out;
    // Row order, which is the order of the vector given to SetClasses.
    for (const auto& r : Rows)
        if (r.Checked) out.push_back(r.Class);
    return out;
}

int TProfileClassModel::RowOf(const std::string& classIri) const {
    // Linear scan; the first row with that IRI wins.
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Class == classIri) return static_cast<int>(i);
    return -1;
}

std::string TProfileClassModel::ClassAt(int row) const {
    // An out-of-range row gives an empty string rather than failing.
    return row >= 0 && row < static_cast<int>(Rows.size()) ? Rows[static_cast<std::size_t>(row)].Class
                                                           : std::string();
}

void TProfileClassModel::SetChecked(const std::string& classIri, bool on) {
    const int row = RowOf(classIri);
    // Goes through setData, so the change emits dataChanged like a tick made with the mouse. An
    // IRI that is not in the model is ignored.
    if (row >= 0) setData(index(row, colClass), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

int TProfileClassModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TProfileClassModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TProfileClassModel::data(const QModelIndex& index, int role) const {
    // An invalid or stale index gives an empty variant.
    if (!index.isValid() || index.row() >= static_cast<int>(Rows.size())) return {};
    const TRow& r = Rows[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case colClass:
        if (role == Qt::DisplayRole) return Q(r.Shown);
        if (role == Qt::ToolTipRole || role == kIriRole) return Q(r.Class);
        if (role == Qt::CheckStateRole) return r.Checked ? Qt::Checked : Qt::Unchecked;
        break;
    case colSubjects:
        if (role == Qt::DisplayRole) return Count(r.Subjects);
        // Example: 30 subjects against a largest class of 120 gives a share of 0.25. When the
        // largest count is 0, the share is 0 instead of a division by zero.
        if (role == kBarShareRole) return MostSubjects > 0 ? double(r.Subjects) / double(MostSubjects) : 0.0;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case colPredicates:
        if (role == Qt::DisplayRole) return r.Predicates;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

QVariant TProfileClassModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and roles other than display text get nothing, so the view falls back to
    // its defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case colClass:
        return "Class";
    case colSubjects:
        return "Subjects";
    case colPredicates:
        return "Predicates";
    default:
        return {};
    }
}

Qt::ItemFlags TProfileClassModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the class column can be checked; the count columns stay read-only.
    if (index.isValid() && index.column() == colClass) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TProfileClassModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Every other column and role is refused, so views treat those cells as not editable.
    if (!index.isValid() || index.column() != colClass || role != Qt::CheckStateRole) return false;
    TRow& r = Rows[static_cast<std::size_t>(index.row())];
    const bool on = value.toInt() == Qt::Checked;
    // An unchanged tick reports success but emits nothing, so listeners such as the plan refresh
    // do not run again for no reason.
    if (r.Checked == on) return true;
    r.Checked = on;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// ---- predicates ----

void TProfilePredicateModel::SetClass(const TClassProfile* profile) {
    beginResetModel();
    // A copy of the predicates, so the profile may be replaced later. A null profile gives no rows
    // and zero class subjects.
    Rows = profile ? profile->Predicates : std::vector<TPredicateProfile>{};
    ClassSubjects = profile ? profile->Subjects : 0;
    endResetModel();
}

int TProfilePredicateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TProfilePredicateModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TProfilePredicateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(Rows.size())) return {};
    const TPredicateProfile& p = Rows[static_cast<std::size_t>(index.row())];
    // Example: a predicate on 45 of the class's 60 subjects has a share of 0.75. A class with zero
    // subjects gives 0.
    const double share = ClassSubjects > 0 ? double(p.Subjects) / double(ClassSubjects) : 0.0;
    // Answered for every column, so any cell of the row yields the full predicate IRI.
    if (role == kIriRole) return Q(p.Predicate);
    switch (index.column()) {
    case colPredicate:
        if (role == Qt::DisplayRole) return Q(ShortIri(p.Predicate));
        if (role == Qt::ToolTipRole) return Q(p.Predicate);
        break;
    case colCoverage:
        if (role == Qt::DisplayRole)
            return QString("%1 of %2 (%3%)")
                .arg(Count(p.Subjects), Count(ClassSubjects))
                .arg(static_cast<int>(share * 100.0 + 0.5));
        if (role == kBarShareRole) return share;
        break;
    case colMostPerSubject:
        if (role == Qt::DisplayRole) return Count(p.MaxPerSubject);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case colObjects:
        if (role == Qt::DisplayRole) {
            QStringList parts;
            // Kinds with a zero count are left out. A predicate with no objects at all shows an
            // empty cell.
            if (p.IriObjects) parts << "IRI " + Count(p.IriObjects);
            if (p.BlankObjects) parts << "blank " + Count(p.BlankObjects);
            if (p.LiteralObjects) parts << "literal " + Count(p.LiteralObjects);
            return parts.join(", ");
        }
        break;
    case colDatatypes:
        // The same text is the tooltip, so a long list cut off in the cell can still be read
        // whole.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Counted(p.Datatypes, true);
        break;
    case colLanguages:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Counted(p.Languages, false);
        break;
    default:
        break;
    }
    return {};
}

QVariant TProfilePredicateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Checked before the display-role filter below, which would otherwise return early for tooltip
    // requests.
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == colMostPerSubject)
        return "The most values one subject has";
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case colPredicate:
        return "Predicate";
    case colCoverage:
        return "Coverage";
    case colMostPerSubject:
        return "Most";
    case colObjects:
        return "Objects";
    case colDatatypes:
        return "Datatypes";
    case colLanguages:
        return "Languages";
    default:
        return {};
    }
}

// ---- tables ----

void TTablesListModel::SetPlan(const TTablesPlan& plan) {
    beginResetModel();
    Rows.clear();
    // Copies only the name, class, subject count and column count, so the plan may be replaced
    // afterwards.
    for (const auto& t : plan.Tables)
        Rows.push_back({t.Name, t.Class, t.Subjects, static_cast<int>(t.Columns.size())});
    endResetModel();
}

int TTablesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TTablesListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TTablesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(Rows.size())) return {};
    const TRow& r = Rows[static_cast<std::size_t>(index.row())];
    // The class IRI is returned for any column of the row.
    if (role == kIriRole) return Q(r.Class);
    // Right alignment for the two numeric columns has to be answered before the display-only
    // filter that follows.
    if (role == Qt::TextAlignmentRole && (index.column() == colRows || index.column() == colColumns))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == colClass) return Q(r.Class);
    // Every other role is empty from here on.
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case colTable:
        return Q(r.Name);
    case colClass:
        return Q(r.Class); // the table's name is already the short one
    case colRows:
        return Count(r.Subjects);
    case colColumns:
        return r.Columns;
    default:
        return {};
    }
}

QVariant TTablesListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case colTable:
        return "Table";
    case colClass:
        return "Class";
    case colRows:
        return "Rows";
    case colColumns:
        return "Columns";
    default:
        return {};
    }
}

} // namespace quandrel
