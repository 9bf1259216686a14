import { memo, type CSSProperties } from "react";
import { CalendarDays, Circle } from "lucide-react";

interface Props {
  total: number;
  completedCount: number;
  openCount: number;
  progressPercent: number;
  dueToday: number;
}

export const SummaryCards = memo(function SummaryCards({ total, completedCount, openCount, progressPercent, dueToday }: Props) {
  // Tenths keep the angle exact: 67% is 241.2deg, not 241.20000000000002deg.
  const ring = { "--p": `${(progressPercent * 36) / 10}deg` } as CSSProperties;
  return (
    <section className="summary">
      <div className="card progress">
        <small>Progress</small>
        <div>
          <span className="ring" style={ring}>
            <b>{progressPercent}%</b>
          </span>
          <p>
            <strong>
              {completedCount} of {total}
            </strong>
            <em>tasks ticked off</em>
          </p>
        </div>
      </div>
      <div className="card">
        <small>Still moving</small>
        <div className="metric">
          <span className="coral">
            <Circle />
          </span>
          <strong>{openCount}</strong>
        </div>
        <p>{openCount === 1 ? "open task" : "open tasks"}</p>
      </div>
      <div className="card">
        <small>Due today</small>
        <div className="metric">
          <span className="violet">
            <CalendarDays />
          </span>
          <strong>{dueToday}</strong>
        </div>
        <p>worth a look</p>
      </div>
    </section>
  );
});
