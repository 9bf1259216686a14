import { Check, ChevronDown } from "lucide-react";
import { sortLabels } from "../../model/preferences";
import type { SortOrder } from "../../model/types";

const orders = Object.keys(sortLabels) as SortOrder[];

interface Props {
  sortOrder: SortOrder;
  open: boolean;
  onToggle(): void;
  onChoose(order: SortOrder): void;
}

export function SortMenu({ sortOrder, open, onToggle, onChoose }: Props) {
  return (
    <div className="menu-wrap">
      <button type="button" className="sort-btn" aria-haspopup="menu" aria-expanded={open} onClick={onToggle}>
        <ChevronDown />
        {sortLabels[sortOrder]}
      </button>
      {open && (
        <div className="menu sort-menu">
          {orders.map((order) => (
            <button
              key={order}
              type="button"
              className={order === sortOrder ? "neutral on" : "neutral"}
              onClick={() => onChoose(order)}
            >
              {order === sortOrder ? <Check /> : <span className="menu-spacer" />}
              {sortLabels[order]}
              {order === "manual" && <small>drag to order</small>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
