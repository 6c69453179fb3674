// The store's projects and their views.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

namespace server {

// The project, its properties and its first view are made in one operation, so a failure leaves
// none of them. Names and values are checked before it begins.
void SqliteStore::addProject(const std::string& name, const std::map<std::string, std::string>& properties) {
    checkName("project name", name);
    for (const auto& [key, value] : properties) {
        checkName("property name", key);
        checkLength("value of " + key, value, limit::kComment);
    }
    // Returns only after the commit is flushed to disk. No archive changes, so the list of changes
    // stays empty and the observer is not called.
    impl_->writeDurably([&](Changes&) {
        auto& db = impl_->db;
        if (Statement(db, "SELECT 1 FROM project WHERE name = ?").bind(1, name).step())
            throw Refusal("Project " + inQuotes(name) + " already exists.");
        Statement insert(db, "INSERT INTO project (name) VALUES (?) RETURNING id");
        insert.bind(1, name).step();
        auto project = insert.integer(0);
        for (const auto& [key, value] : properties)
            Statement(db, "INSERT INTO project_property (project_id, key, value) VALUES (?, ?, ?)")
                .bind(1, project)
                .bind(2, key)
                .bind(3, value)
                .run();
        // Each project made here starts with this view, so adding a view named Trunk to it later
        // is refused.
        Statement(db, "INSERT INTO project_view (project_id, name) VALUES (?, 'Trunk')").bind(1, project).run();
    });
}

void SqliteStore::addView(const std::string& project, const std::string& view) {
    checkName("view name", view);
    impl_->writeDurably([&](Changes&) {
        auto& db = impl_->db;
        auto id = projectId(db, project);
        // View names need to differ only within one project.
        if (Statement(db, "SELECT 1 FROM project_view WHERE project_id = ? AND name = ?")
                .bind(1, id)
                .bind(2, view)
                .step())
            throw Refusal("View " + inQuotes(view) + " already exists in project " + inQuotes(project) + ".");
        Statement(db, "INSERT INTO project_view (project_id, name) VALUES (?, ?)").bind(1, id).bind(2, view).run();
    });
}

std::vector<Project> SqliteStore::listProjects() {
    return impl_->read([&](Database& db) {
        std::vector<Project> projects;
        // The LEFT JOIN keeps a project without properties, as one row with a null key.
        Statement query(db,
                        "SELECT p.name, pp.key, pp.value FROM project p "
                        "LEFT JOIN project_property pp ON pp.project_id = p.id ORDER BY p.name, pp.key");
        while (query.step()) {
            // The order by name puts a project's rows together, so comparing with the last one is
            // enough. Rows (A, x), (A, y), (B, null) give A with two properties and B with none.
            if (projects.empty() || projects.back().name != query.text(0))
                projects.push_back(Project{query.text(0), {}});
            if (!query.isNull(1)) projects.back().properties[query.text(1)] = query.text(2);
        }
        return projects;
    });
}

}  // namespace server
