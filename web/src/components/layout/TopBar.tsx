import { memo, type Ref } from "react";
import { Plus, Search } from "lucide-react";
import { isMac } from "../../platform/platform";

interface Props {
  search: string;
  onSearch: (text: string) => void;
  searchRef: Ref<HTMLInputElement>;
  onAddTask: () => void;
}

export const TopBar = memo(function TopBar({ search, onSearch, searchRef, onAddTask }: Props) {
  return (
    <header className="topbar">
      <label className="search">
        <Search />
        <input
          ref={searchRef}
          type="text"
          value={search}
          placeholder="Search tasks..."
          onChange={(e) => onSearch(e.target.value)}
        />
        <kbd>{isMac ? "⌘ K" : "Ctrl K"}</kbd>
      </label>
      <button type="button" className="primary" title="Add task (N)" onClick={onAddTask}>
        <Plus />
        Add task
      </button>
    </header>
  );
});
