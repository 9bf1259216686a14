import { Database } from "lucide-react";

/** The unsaved-changes banner, floating over the top right corner. */
export function Banner({ message }: { message: string }) {
  return (
    <div className="storage-warning" role="status">
      <Database />
      <span>{message}</span>
    </div>
  );
}
