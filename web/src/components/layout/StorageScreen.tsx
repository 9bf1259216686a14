import { Database } from "lucide-react";

interface Props {
  message: string;
  onRetry: () => void;
}

/** Full window while the workspace loads, or after loading failed. */
export function StorageScreen({ message, onRetry }: Props) {
  const failed = message !== "";
  return (
    <div className="storage-screen">
      <Database />
      <h1>{failed ? "Tickwell could not open its data" : "Opening your workspace"}</h1>
      <p>{failed ? message : "Preparing the local SQLite database..."}</p>
      {failed && (
        <button type="button" className="primary" onClick={onRetry}>
          Try again
        </button>
      )}
    </div>
  );
}
